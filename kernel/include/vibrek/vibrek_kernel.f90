! vibrek response kernel: Fortran interfaces to the C entry points of libvibrek_kernel.
!
! Compile this file with the compiler of the program that uses it (module files are specific to a
! compiler), `use vibrek_kernel`, and link -lvibrek_kernel. Every argument is passed by reference,
! reals are real(c_float) (binary32) and integers integer(c_int); two-dimensional arrays are
! column-major, as Fortran stores them. The kernel checks nothing: the caller guarantees
! n <= nmx, 1 <= nmx and np <= npx. vibrek_kernel.h states what each entry computes.
module vibrek_kernel
  use, intrinsic :: iso_c_binding, only: c_double, c_float, c_int
  implicit none
  private
  public :: pcn04, pcn05, pcn05_peaks, pcn05_rotd, vibrek_intensity, vibrek_rotd_intensity

  interface
    ! Step matrices A and B of one oscillator (damping ratio d, circular frequency w in rad/s) for
    ! a step of delt seconds.
    subroutine pcn04(d, w, delt, a, b) bind(C, name='pcn04_')
      import :: c_float
      real(c_float), intent(in) :: d, w, delt
      real(c_float), intent(out) :: a(2, 2), b(2, 2)
    end subroutine pcn04

    ! Peak displacement xsd and acceleration xsa for the first np periods p of the first n samples
    ! of acc (interval dt), with the signed histories std(k, i) and sta(k, i). Only entries 1..np
    ! and rows 1..max(n, 1) are written; the rest keep their values.
    subroutine pcn05(n, np, dt, damp, p, acc, xsd, xsa, std, sta, nmx, npx) bind(C, name='pcn05_')
      import :: c_float, c_int
      integer(c_int), intent(in) :: n, np, nmx, npx
      real(c_float), intent(in) :: dt, damp, p(npx), acc(nmx)
      real(c_float), intent(inout) :: xsd(npx), xsa(npx), std(nmx, npx), sta(nmx, npx)
    end subroutine pcn05

    ! The same xsd and xsa as pcn05, without the histories.
    subroutine pcn05_peaks(n, np, dt, damp, p, acc, xsd, xsa) bind(C, name='pcn05_peaks_')
      import :: c_float, c_int
      integer(c_int), intent(in) :: n, np
      real(c_float), intent(in) :: dt, damp, p(*), acc(*)
      real(c_float), intent(inout) :: xsd(*), xsa(*)
    end subroutine pcn05_peaks

    ! Rotated spectra of two horizontal components acc1, acc2 (same n and dt): at the nq percentiles
    ! q (each in [0, 100]) of the peak rotated displacement and absolute acceleration over 180
    ! angles, rsd(j, i) and rsa(j, i) for percentile j and period i.
    subroutine pcn05_rotd(n, np, dt, damp, p, acc1, acc2, nq, q, rsd, rsa) &
        bind(C, name='pcn05_rotd_')
      import :: c_float, c_int
      integer(c_int), intent(in) :: n, np, nq
      real(c_float), intent(in) :: dt, damp, p(*), acc1(*), acc2(*), q(*)
      real(c_float), intent(inout) :: rsd(nq, *), rsa(nq, *)
    end subroutine pcn05_rotd

    ! Intensity measures of the first n samples of acc (interval dt, unit cm/s^2 per record unit):
    ! im = PGA, PGV, PGD, Arias intensity, D5-75, D5-95, CAV, CAV5, bracketed duration.
    subroutine vibrek_intensity(n, dt, acc, unit, im) bind(C, name='vibrek_intensity_')
      import :: c_double, c_float, c_int
      integer(c_int), intent(in) :: n
      real(c_float), intent(in) :: dt, acc(*)
      real(c_double), intent(in) :: unit
      real(c_float), intent(out) :: im(9)
    end subroutine vibrek_intensity

    ! Rotated PGA, PGV and PGD of two horizontal components acc1, acc2 (same n and dt) at the nq
    ! percentiles q (each in [0, 100]) of 180 angles.
    subroutine vibrek_rotd_intensity(n, dt, acc1, acc2, unit, nq, q, pga, pgv, pgd) &
        bind(C, name='vibrek_rotd_intensity_')
      import :: c_double, c_float, c_int
      integer(c_int), intent(in) :: n, nq
      real(c_float), intent(in) :: dt, acc1(*), acc2(*), q(*)
      real(c_double), intent(in) :: unit
      real(c_float), intent(inout) :: pga(*), pgv(*), pgd(*)
    end subroutine vibrek_rotd_intensity
  end interface
end module vibrek_kernel
