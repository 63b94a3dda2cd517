#pragma once

namespace TestSupport {

// Whether the row at index (counted from 0 over one list of rows) belongs to this part of a long test
// program: QUILLET_TEST_SHARD="k/n" keeps every n-th row from the k-th on (k counts from 1), so that
// CTest runs the parts side by side. Without it, or with a value that names no part, every row does.
bool inShard(int index);

} // namespace TestSupport
