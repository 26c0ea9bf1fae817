// Counts the allocations made while armed: the C allocator is replaced for this test
// program (operator new comes through it too). A sanitizer brings its own allocator, so
// there the count is not kept.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MURUKUNO_COUNTS_ALLOCATIONS 0
#else
#define MURUKUNO_COUNTS_ALLOCATIONS 1
#endif

// Starts counting from zero.
void ArmAllocationCount();
// Stops counting; returns the allocations made since ArmAllocationCount.
int DisarmAllocationCount();
