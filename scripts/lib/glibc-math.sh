# glibc 2.36's own sin, cos, sincos, tan, atan, atan2, asin, acos, exp, exp2, log, log10, pow,
# sinf, cosf, sincosf, acosf, expf, logf, log10f and powf, as the C library computes them on an x86-64 processor without FMA (the
# generic code of sysdeps/ieee754, which glibc's FMA variants are built from with -mfma), under
# names of their own: quavel_glibc_sin and so on. libsoxr designs its filters and its FFT's
# twiddles through these, the codecs their windows and tables, the core its gains and filters;
# every C library rounds a few of their results its own way, and a sample then turns by one.
# Every library is compiled with the header below, which maps the names, and the core calls them
# through base/Maths.h: the page, Linux and Windows then compute alike, whatever the processor.
# What the libraries still take from the C library is exact everywhere (sqrt, frexp, ldexp,
# fmod, lround).
#
# Sourced by the build-*-deps scripts. glibc_math_build TARBALL WORK PREFIX CC AR [FLAG...]
# writes PREFIX/lib/libquavel-glibc-math.a and PREFIX/include/quavel-glibc-math.h (for -include
# on the libraries' C files), and glibc's licence into PREFIX/share/licences/glibc.

# name:glibc's function in its file:file. The internal helpers and tables the files share get a
# prefix too, so that they never meet a C library's own.
glibc_math_functions="sin:__sin cos:__cos sincos:__sincos tan:__tan atan:__atan atan2:__ieee754_atan2
asin:__ieee754_asin acos:__ieee754_acos exp:__exp exp2:__exp2 log:__log log10:__ieee754_log10 pow:__pow
sinf:SINF cosf:COSF sincosf:SINCOSF acosf:__ieee754_acosf expf:__expf logf:__logf log10f:__ieee754_log10f
powf:__powf"
glibc_math_double="s_sin s_sincos sincostab e_exp e_exp2 e_exp_data e_log e_log_data e_pow e_pow_log_data e_log10
e_asin e_atan2 s_atan s_tan branred math_err"
glibc_math_float="s_sinf s_cosf s_sincosf s_sincosf_data e_acosf e_expf e_exp2f_data e_logf e_logf_data e_log10f
e_powf e_powf_log2_data math_errf"
glibc_math_internals="__branred __exp_data __log_data __pow_log_data __sincosf_table __math_oflow
__math_uflow __math_may_uflow __math_divzero __math_invalid __math_check_uflow __math_check_oflow
__math_oflowf __math_uflowf __math_may_uflowf __math_divzerof __math_invalidf __math_check_uflowf
__math_check_oflowf __signArctan __sincostab __inv_pio4 __exp2f_data __logf_data __powf_log2_data"

glibc_math_build() {
  gm_tarball=$1 gm_work=$2 gm_prefix=$3 gm_cc=$4 gm_ar=$5; shift 5
  gm_root=glibc-2.36/sysdeps/ieee754
  gm_shim=$gm_work/glibc-shim
  rm -rf "$gm_work/glibc-math" "$gm_shim"
  mkdir -p "$gm_work/glibc-math" "$gm_shim" "$gm_prefix/lib" "$gm_prefix/include" "$gm_prefix/share/licences/glibc"
  tar -xJf "$gm_tarball" -C "$gm_work/glibc-math" "$gm_root/dbl-64" "$gm_root/flt-32" glibc-2.36/COPYING.LIB || return 1
  cp "$gm_work/glibc-math/glibc-2.36/COPYING.LIB" "$gm_prefix/share/licences/glibc/"
  glibc_math_shims "$gm_shim"
  gm_defs=""
  for gm_f in $glibc_math_functions; do gm_defs="$gm_defs -D${gm_f#*:}=quavel_glibc_${gm_f%%:*}"; done
  # log10's and log10f's files call log and logf by glibc's inner names.
  gm_defs="$gm_defs -D__ieee754_log=quavel_glibc_log -D__ieee754_logf=quavel_glibc_logf"
  for gm_i in $glibc_math_internals; do gm_defs="$gm_defs -D$gm_i=quavel_glibc$gm_i"; done
  gm_objs=""
  gm_float=" $(echo $glibc_math_float) "
  for gm_f in $glibc_math_double $glibc_math_float; do
    case $gm_float in *" $gm_f "*) gm_dir=flt-32 ;; *) gm_dir=dbl-64 ;; esac
    # -frounding-math as glibc builds its libm; no -mfma: the generic variant.
    (cd "$gm_work/glibc-math/$gm_root/$gm_dir" &&
      $gm_cc "$@" -frounding-math $gm_defs -include "$gm_shim/math_private.h" -I"$gm_shim" -I. \
        -c "$gm_f.c" -o "$gm_work/glibc-math/$gm_f.o") || return 1
    gm_objs="$gm_objs $gm_work/glibc-math/$gm_f.o"
  done
  rm -f "$gm_prefix/lib/libquavel-glibc-math.a"
  $gm_ar rcs "$gm_prefix/lib/libquavel-glibc-math.a" $gm_objs || return 1
  glibc_math_header > "$gm_prefix/include/quavel-glibc-math.h"
}

# The header libsoxr's files are compiled with: math.h first (its guard keeps later inclusions
# out), then each name mapped. A mapped name is no builtin of the compiler, so nothing of it is
# folded at compile time or merged into a sincos call of the C library.
glibc_math_header() {
  echo '#include <math.h>'
  for gm_f in $glibc_math_functions; do
    gm_n=${gm_f%%:*}
    case $gm_n in
      sincos) echo "void quavel_glibc_sincos(double, double *, double *);" ;;
      sincosf) echo "void quavel_glibc_sincosf(float, float *, float *);" ;;
      atan2|pow) echo "double quavel_glibc_$gm_n(double, double);" ;;
      powf) echo "float quavel_glibc_powf(float, float);" ;;
      *f) echo "float quavel_glibc_$gm_n(float);" ;;
      *) echo "double quavel_glibc_$gm_n(double);" ;;
    esac
    echo "#define $gm_n quavel_glibc_$gm_n"
  done
}

# The few glibc-internal headers the files include, reduced to what they use here. Rounding is
# always to nearest in the program, so the rounding-mode guards are empty.
glibc_math_shims() {
  cat > "$1/math_private.h" <<'SHIM'
#ifndef QUAVEL_GLIBC_MATH_PRIVATE_H
#define QUAVEL_GLIBC_MATH_PRIVATE_H
#include <float.h>
#include <stdint.h>
#ifdef _WIN32
#define attribute_hidden
#else
#define attribute_hidden __attribute__ ((visibility ("hidden")))
#endif
double __ieee754_log (double);
float __ieee754_logf (float);
#ifndef __glibc_likely
#define __glibc_unlikely(c) __builtin_expect ((c), 0)
#define __glibc_likely(c) __builtin_expect ((c), 1)
#endif
#ifndef __always_inline
#define __always_inline __inline __attribute__ ((__always_inline__))
#endif
#include <errno.h>
#define __set_errno(e) (errno = (e))
typedef union { double value; struct { uint32_t lsw; uint32_t msw; } parts; uint64_t word; } ieee_double_shape_type;
#define EXTRACT_WORDS(ix0, ix1, d) do { ieee_double_shape_type ew_u; ew_u.value = (d); (ix0) = ew_u.parts.msw; (ix1) = ew_u.parts.lsw; } while (0)
#define GET_HIGH_WORD(i, d) do { ieee_double_shape_type gh_u; gh_u.value = (d); (i) = gh_u.parts.msw; } while (0)
#define GET_LOW_WORD(i, d) do { ieee_double_shape_type gl_u; gl_u.value = (d); (i) = gl_u.parts.lsw; } while (0)
#define EXTRACT_WORDS64(i, d) do { ieee_double_shape_type gh_u; gh_u.value = (d); (i) = gh_u.word; } while (0)
#define INSERT_WORDS(d, ix0, ix1) do { ieee_double_shape_type iw_u; iw_u.parts.msw = (ix0); iw_u.parts.lsw = (ix1); (d) = iw_u.value; } while (0)
#define INSERT_WORDS64(d, i) do { ieee_double_shape_type iw_u; iw_u.word = (i); (d) = iw_u.value; } while (0)
#define SET_HIGH_WORD(d, v) do { ieee_double_shape_type sh_u; sh_u.value = (d); sh_u.parts.msw = (v); (d) = sh_u.value; } while (0)
typedef union { float value; uint32_t word; } ieee_float_shape_type;
#define GET_FLOAT_WORD(i, d) do { ieee_float_shape_type gf_u; gf_u.value = (d); (i) = gf_u.word; } while (0)
#define SET_FLOAT_WORD(d, i) do { ieee_float_shape_type sf_u; sf_u.word = (i); (d) = sf_u.value; } while (0)
/* powf's test for a signalling NaN, which glibc's math.h alone has. */
#include <math.h>
#undef issignaling
static inline int quavel_glibc_issignalingf (float x)
{ ieee_float_shape_type u; u.value = x; return (u.word & 0x7fc00000) == 0x7f800000 && (u.word & 0x3fffff) != 0; }
#define issignaling(x) quavel_glibc_issignalingf (x)
#define SET_LOW_WORD(d, v) do { ieee_double_shape_type sl_u; sl_u.value = (d); sl_u.parts.lsw = (v); (d) = sl_u.value; } while (0)
#endif
SHIM
  cat > "$1/math-barriers.h" <<'SHIM'
#define math_opt_barrier(x) ({ volatile __typeof (x) __x = (x); __x; })
#define math_force_eval(x) do { volatile __typeof (x) __x = (x); (void) __x; } while (0)
SHIM
  echo '#define math_narrow_eval(x) (x)' > "$1/math-narrow-eval.h"
  printf '%s\n' '#define math_check_force_underflow(x) do { } while (0)' '#define math_check_force_underflow_nonneg(x) do { } while (0)' > "$1/math-underflow.h"
  printf '%s\n' '#include <fenv.h>' '#define SET_RESTORE_ROUND(r)' '#define SET_RESTORE_ROUND_53BIT(r)' > "$1/fenv_private.h"
  echo '#define HIGH_ORDER_BIT_IS_SET_FOR_SNAN 0' > "$1/nan-high-order-bit.h"
  echo '#define FIX_INT_FP_CONVERT_ZERO 0' > "$1/fix-int-fp-convert-zero.h"
  echo '#define LIBM_SVID_COMPAT 0' > "$1/math-svid-compat.h"
  printf '%s\n' '#define LITTLE_ENDI 1' '#define HIGH_HALF 1' '#define LOW_HALF 0' '#define __BYTE_ORDER 1234' '#define __LITTLE_ENDIAN 1234' '#define __BIG_ENDIAN 4321' '#define __FLOAT_WORD_ORDER __BYTE_ORDER' > "$1/endian.h"
  for gm_h in libm-alias-double libm-alias-float libm-alias-finite; do
    echo "#define $gm_h(from, to)" | tr - _ > "$1/$gm_h.h"
  done
}
