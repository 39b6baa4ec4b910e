#pragma once
// Marks the few plain C functions the library exports beside the generated
// binding. Everything else is built with hidden visibility.
#define VQ_EXPORT extern "C" __attribute__((visibility("default")))
