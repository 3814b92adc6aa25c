#pragma once
// Copies a packed record field into a value the test macros can bind to.
// (GCC folds a unary '+' on an int or double field back into the field, and
// EXPECT_EQ then binds a reference to a misaligned address.)
template <class T>
T ByValue(T v) {
    return v;
}
