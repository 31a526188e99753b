// Threads that work for the program's main thread: they take no signal, so
// that every signal goes to the thread whose handlers and waits are made
// for it.
#pragma once

#include <functional>
#include <thread>

namespace zemp {

// Starts a thread that runs `work` with every signal held back, named
// `name` (at most 15 characters) where the host names threads. Throws
// std::system_error as std::thread does when no thread can be started.
std::thread StartWorkerThread(const char* name, std::function<void()> work);

}  // namespace zemp
