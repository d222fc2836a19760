// VU_VECTOR_CLONES before a function built from plain loops gives it an AVX2
// clone beside the SSE2 baseline, chosen at run time where the CPU has
// AVX2. ThreadSanitizer instruments the resolver that target_clones makes,
// and a shared library's resolvers run before the sanitizer has started:
// that build keeps the SSE2 baseline alone, and so does clang (the fuzz
// build).
#pragma once

#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define VU_VECTOR_CLONES
#else
#define VU_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
