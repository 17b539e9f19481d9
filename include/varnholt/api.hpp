// What the C++ library exports. The kernels and the interrupt hook are exported only from
// libvarnholt_kernels; inside an extension library they stay hidden, so that it exports its two
// entry points and nothing else.
#pragma once

#if defined(VARNHOLT_EXPORT_KERNELS) && !defined(_WIN32)
#define VARNHOLT_API __attribute__((visibility("default")))
#else
#define VARNHOLT_API
#endif
