// What a read that a signal interrupts does when a stop signal is pending.
#pragma once

namespace zemp {

// Made again all the same (the caller looks at the stop between blocks), or
// ended by throwing StopSignalled.
enum class OnStop { kReadOn, kThrow };

}  // namespace zemp
