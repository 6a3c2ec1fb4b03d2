/* One instruction of each fused multiply-add form that check_no_fma.cmake must find (the test
   kernel_fma_check_sees_every_form counts them); assembled only, never run or linked. */
__asm__(
    ".text\n"
    /* FMA3 (VEX): scalar, packed, both element types, the alternating forms */
    "vfmadd132ss %xmm1, %xmm2, %xmm3\n"
    "vfmadd231ps %ymm1, %ymm2, %ymm3\n"
    "vfnmsub213pd %xmm1, %xmm2, %xmm3\n"
    "vfmaddsub231ps %ymm1, %ymm2, %ymm3\n"
    "vfmsubadd132ps %ymm1, %ymm2, %ymm3\n"
    /* FMA4 */
    "vfmaddps %xmm1, %xmm2, %xmm3, %xmm4\n"
    /* AVX-512F (EVEX): 512 bits, masked, zeroing with embedded rounding, broadcast, upper
       registers */
    "vfmadd231ps %zmm1, %zmm2, %zmm3\n"
    "vfmadd231ps %zmm1, %zmm2, %zmm3{%k1}\n"
    "vfnmadd213ps {rn-sae}, %zmm1, %zmm2, %zmm3{%k2}{z}\n"
    "vfmadd231ps (%rax){1to16}, %zmm2, %zmm29\n"
    "vfmsub132ss %xmm17, %xmm2, %xmm3{%k1}\n"
    /* AVX512_4FMAPS, AVX512_FP16, AVX512_BF16 */
    "v4fmaddps (%rax), %zmm4, %zmm1\n"
    "v4fnmaddss (%rax), %xmm4, %xmm1\n"
    "vfmadd231ph %zmm1, %zmm2, %zmm3\n"
    "vfmaddcph %zmm1, %zmm2, %zmm3\n"
    "vfcmaddcsh %xmm1, %xmm2, %xmm3\n"
    "vfmulcph %zmm1, %zmm2, %zmm3\n"
    "vdpbf16ps %zmm1, %zmm2, %zmm3\n");
