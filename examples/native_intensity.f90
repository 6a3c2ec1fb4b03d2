! The intensity measures from Fortran through the interface module vibrek_kernel: the record and
! the pair of native_intensity.c, computed and printed the same way, so the two print the same
! lines.
program native_intensity
  use, intrinsic :: iso_c_binding, only: c_double, c_float, c_int
  use vibrek_kernel, only: vibrek_intensity, vibrek_rotd_intensity
  implicit none
  integer(c_int), parameter :: samples = 500, percentiles = 2
  real(c_float), parameter :: dt = 0.01_c_float
  real(c_double), parameter :: pi = 3.141592653589793_c_double, unit = 980.665_c_double
  character(len=9), parameter :: names(9) = [character(len=9) :: 'pga', 'pgv', 'pgd', 'arias', &
      'd5_75', 'd5_95', 'cav', 'cav5', 'bracketed']
  real(c_float) :: acc(samples), reversed(samples), im(9), q(percentiles)
  real(c_float) :: pga(percentiles), pgv(percentiles), pgd(percentiles)
  integer(c_int) :: k, m

  q = [50.0_c_float, 100.0_c_float]
  ! The C expression, operation by operation (as native_spectrum.f90 has it).
  do k = 0, samples - 1
    acc(k + 1) = real(sin((((2.0_c_double * pi) * k) * real(dt, c_double)) / 0.5_c_double) * &
                      exp(real(real(-k, c_float) * dt, c_double)), c_float)
  end do
  reversed = acc(samples:1:-1)
  call vibrek_intensity(samples, dt, acc, unit, im)
  do m = 1, 9
    write (*, '(A, 1X, ES14.8)') trim(names(m)), im(m)
  end do
  call vibrek_rotd_intensity(samples, dt, acc, reversed, unit, percentiles, q, pga, pgv, pgd)
  do k = 1, percentiles
    write (*, '(A, I0, 3(1X, ES14.8))') 'rotd', nint(q(k)), pga(k), pgv(k), pgd(k)
  end do
end program native_intensity
