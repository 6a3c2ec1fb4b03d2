! Calls the vibrek kernel from Fortran through the interface module vibrek_kernel: the record,
! periods and table of native_spectrum.c, computed and printed the same way, so the two print the
! same lines.
program native_spectrum
  use, intrinsic :: iso_c_binding, only: c_double, c_float, c_int
  use vibrek_kernel, only: pcn05
  implicit none
  integer(c_int), parameter :: samples = 500, periods = 3
  real(c_float), parameter :: dt = 0.01_c_float, damp = 0.05_c_float
  real(c_double), parameter :: pi = 3.141592653589793_c_double
  real(c_float) :: p(periods), acc(samples), xsd(periods), xsa(periods)
  real(c_float) :: std(samples, periods), sta(samples, periods)
  integer(c_int) :: k, i

  p = [0.1_c_float, 0.5_c_float, 2.0_c_float]
  ! The C expression, operation by operation: the sine's argument in double, the decay's exponent
  ! -k*dt in binary32, the product in double rounded once to binary32.
  do k = 0, samples - 1
    acc(k + 1) = real(sin((((2.0_c_double * pi) * k) * real(dt, c_double)) / 0.5_c_double) * &
                      exp(real(real(-k, c_float) * dt, c_double)), c_float)
  end do
  call pcn05(samples, periods, dt, damp, p, acc, xsd, xsa, std, sta, samples, periods)
  do i = 1, periods
    write (*, '(F4.2, 1X, ES14.8, 1X, ES14.8)') p(i), xsd(i), xsa(i)
  end do
end program native_spectrum
