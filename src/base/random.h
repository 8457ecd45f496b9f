// The program's pseudo-random generator: a linear congruential generator with a fixed start.
#pragma once

#include <cstdint>

// state = state * 214013 + 2531011 (mod 2^32); each draw returns bits 16-30 of the new state,
// 0 to 32767. The state starts at 1 and is never reseeded: the first draws are 41, 18467, 6334.
// The GUI shares one instance for the whole process; the batch tool gives each job its own.
class CRandom {
 public:
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }
  uint32_t State() const { return state_; }

 private:
  uint32_t state_ = 1;
};
