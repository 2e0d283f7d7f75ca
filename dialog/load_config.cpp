// The program's load configuration and its stack canary, both in place before any code of ours runs.
//
// The load configuration tells the loader to resolve the program's imports, and theirs, from System32 only
// (DependentLoadFlags): no DLL planted beside the program is loaded before WinMain restricts the search for
// the DLLs loaded later. GNU ld links `_load_config_used` but leaves the image's directory entry empty;
// scripts/set-load-config.py fills it after the link (see sps_harden_program in cmake/build-options.cmake).
//
// The canary of -fstack-protector-strong is seeded here the way MSVC seeds its security cookie, from the
// time, the process and thread ids, the tick count and the performance counter. Defining the canary and the
// two failure calls here keeps libssp's own seeding out of the program: it loaded the crypto DLLs
// (CryptGenRandom) in a constructor, before WinMain could restrict the DLL search. libssp still provides the
// checked calls of _FORTIFY_SOURCE (__memcpy_chk, ...), which end in __chk_fail below.

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The value a security cookie has before anyone seeded it; the loader seeds a cookie that still has it.
constexpr std::uintptr_t kUnseededCookie = 0xBB40E64E;

// IMAGE_LOAD_CONFIG_DIRECTORY32 up to its control flow guard fields, as Windows 8.1 and later define it.
// MinGW's winnt.h ends it before the guard fields and still calls DependentLoadFlags "Reserved1".
struct LoadConfigDirectory32 {
  DWORD size;
  DWORD time_date_stamp;
  WORD major_version;
  WORD minor_version;
  DWORD global_flags_clear;
  DWORD global_flags_set;
  DWORD critical_section_default_timeout;
  DWORD decommit_free_block_threshold;
  DWORD decommit_total_free_threshold;
  DWORD lock_prefix_table;
  DWORD maximum_allocation_size;
  DWORD virtual_memory_threshold;
  DWORD process_heap_flags;
  DWORD process_affinity_mask;
  WORD csd_version;
  WORD dependent_load_flags;
  DWORD edit_list;
  const volatile std::uintptr_t* security_cookie;
  DWORD se_handler_table;
  DWORD se_handler_count;
  DWORD guard_cf_check_function_pointer;
  DWORD guard_cf_dispatch_function_pointer;
  DWORD guard_cf_function_table;
  DWORD guard_cf_function_count;
  DWORD guard_flags;
};
static_assert(sizeof(void*) == 4, "the 32-bit load configuration");
static_assert(offsetof(LoadConfigDirectory32, dependent_load_flags) == 0x36);
static_assert(offsetof(LoadConfigDirectory32, security_cookie) == 0x3C);
static_assert(offsetof(LoadConfigDirectory32, guard_flags) == 0x58);
static_assert(sizeof(LoadConfigDirectory32) == 0x5C);

// The canary every protected function stores on entry and compares on return. It starts as an unseeded
// security cookie, so that a loader that seeds the cookie of the load configuration seeds it first.
extern "C" {
std::uintptr_t __stack_chk_guard = kUnseededCookie;
}

// Only the dependent DLLs' search and the canary as the program's security cookie: no time stamp, no SafeSEH
// table (the image is NO_SEH), no control flow guard.
constexpr LoadConfigDirectory32 ProgramLoadConfig() {
  LoadConfigDirectory32 config{};
  config.size = sizeof(LoadConfigDirectory32);
  config.dependent_load_flags = LOAD_LIBRARY_SEARCH_SYSTEM32;
  config.security_cookie = &__stack_chk_guard;
  return config;
}

// The name the linker and the loader's tools look for.
extern "C" const LoadConfigDirectory32 _load_config_used = ProgramLoadConfig();

namespace {

// Ends the process at once: RaiseFailFastException (Windows 7 and later) runs no exception handler of the
// program on the corrupted stack and lets Windows Error Reporting record the fault, as MSVC's failed cookie
// check does. TerminateProcess only should it ever return.
[[noreturn]] __attribute__((no_stack_protector)) void FailFast(DWORD fast_fail_code) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = STATUS_STACK_BUFFER_OVERRUN;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.NumberParameters = 1;
  record.ExceptionInformation[0] = fast_fail_code;
  RaiseFailFastException(&record, nullptr, 0);
  TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

// Different in every process and at every start; never 0 or the unseeded value, and never with a high word
// of 0, which would leave half of the canary known.
__attribute__((no_stack_protector)) std::uintptr_t MixedCookie() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uintptr_t cookie = now.dwLowDateTime ^ now.dwHighDateTime;
  cookie ^= GetCurrentProcessId() ^ GetCurrentThreadId() ^ GetTickCount();
  cookie ^= counter.LowPart ^ static_cast<DWORD>(counter.HighPart);
  if ((cookie & 0xFFFF0000u) == 0) cookie |= (cookie | 1u) << 16;
  if (cookie == kUnseededCookie) cookie ^= 1u;
  return cookie;
}

// Runs among the C runtime's first initializers, before any constructor or function of the program that
// checks the canary. A cookie the loader has seeded already stays.
__attribute__((no_stack_protector)) int __cdecl SeedStackGuard() {
  if (__stack_chk_guard == kUnseededCookie || __stack_chk_guard == 0) __stack_chk_guard = MixedCookie();
  return 0;
}

// The C initializers (.CRT$XI*) run before the C++ ones (.CRT$XC*) and the constructors; MinGW's own come in
// .CRT$XIA*. An int return serves both kinds of initializer table.
__attribute__((section(".CRT$XIB"), used)) int(__cdecl* const seed_stack_guard)() = SeedStackGuard;

}  // namespace

extern "C" {

// A protected function found its canary changed: its stack is overwritten.
[[noreturn]] void __stack_chk_fail() { FailFast(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE); }

// A checked string or memory call (_FORTIFY_SOURCE) would have written past its buffer.
[[noreturn]] void __chk_fail() { FailFast(FAST_FAIL_RANGE_CHECK_FAILURE); }

}  // extern "C"
