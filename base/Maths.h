// The transcendental functions the core's gains and filters are computed with. Where the build
// links the pinned sound libraries (QUAVEL_PINNED_MATH), these are glibc's generic code built
// with them (scripts/lib/glibc-math.sh), so a gain or a filter coefficient is the same double on
// Linux whatever the processor, on Windows and in the page; every C library rounds a few results
// its own way, and glibc's picks its FMA variant by the processor. Otherwise the C library's.
#pragma once

#include <cmath>

#ifdef QUAVEL_PINNED_MATH
extern "C" {
double quavel_glibc_cos(double);
double quavel_glibc_exp(double);
double quavel_glibc_log10(double);
double quavel_glibc_pow(double, double);
double quavel_glibc_tan(double);
}
#endif

namespace quavel {

#ifdef QUAVEL_PINNED_MATH
inline double Cos(double x) { return quavel_glibc_cos(x); }
inline double Exp(double x) { return quavel_glibc_exp(x); }
inline double Log10(double x) { return quavel_glibc_log10(x); }
inline double Pow(double x, double y) { return quavel_glibc_pow(x, y); }
inline double Tan(double x) { return quavel_glibc_tan(x); }
#else
inline double Cos(double x) { return std::cos(x); }
inline double Exp(double x) { return std::exp(x); }
inline double Log10(double x) { return std::log10(x); }
inline double Pow(double x, double y) { return std::pow(x, y); }
inline double Tan(double x) { return std::tan(x); }
#endif

} // namespace quavel
