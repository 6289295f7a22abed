// The events the benchmarks feed the code with.
#pragma once

#include <Message.h>

// A key-down as the input server makes it: key `key` under left control,
// typing `byte`.
BMessage BenchKeyDown(int32 key, char byte);
