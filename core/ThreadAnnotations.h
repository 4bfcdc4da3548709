#pragma once
// Clang's thread-safety attributes: which lock guards a member, which lock a
// function needs or takes. Clang checks them with -Wthread-safety; other
// compilers see nothing.

#if defined(__clang__)
#define ZEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZEL_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks.
#ifndef CAPABILITY
#define CAPABILITY(name) ZEL_THREAD_ANNOTATION(capability(name))
#endif

// A class whose objects hold a lock for their lifetime.
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY ZEL_THREAD_ANNOTATION(scoped_lockable)
#endif

// The member may be read or written only with the lock held.
#ifndef GUARDED_BY
#define GUARDED_BY(x) ZEL_THREAD_ANNOTATION(guarded_by(x))
#endif

// What the pointer points to may be used only with the lock held.
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) ZEL_THREAD_ANNOTATION(pt_guarded_by(x))
#endif

// The caller holds the lock.
#ifndef REQUIRES
#define REQUIRES(...) ZEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif

// The caller does not hold the lock (the function takes it).
#ifndef EXCLUDES
#define EXCLUDES(...) ZEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif

// The function takes the lock and returns holding it.
#ifndef ACQUIRE
#define ACQUIRE(...) ZEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif

// The function lets go of a lock the caller held.
#ifndef RELEASE
#define RELEASE(...) ZEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif

// The function takes the lock when it returns `result`.
#ifndef TRY_ACQUIRE
#define TRY_ACQUIRE(...) ZEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#endif

// The function returns the lock given.
#ifndef RETURN_CAPABILITY
#define RETURN_CAPABILITY(x) ZEL_THREAD_ANNOTATION(lock_returned(x))
#endif

// The function is not checked; say why where it is used.
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS ZEL_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif
