#pragma once
// Include in exactly one source file of each program that links the calendar library.
//
// The calendar library and GLib keep one-time allocations (types, caches, the bus connection) until
// exit. In sanitized builds they are not ours to report; only programs that link the library carry
// these suppressions, so Glimmet itself is still checked in full.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libedataserver\n"
           "leak:libecal\n";
}
#endif
