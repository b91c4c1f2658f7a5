// Destruction of pointer arrays whose elements are struct-parser records.
// Kept apart from utilArray.h so that plain array users do not pull in the
// struct parser.
#pragma once

#include "utilArray.h"
#include "utilParser.h"

// Destroys every element of *arr as a record described by table (releasing what
// it owns and freeing the record), then frees the array and sets *arr to null.
// A null array is left as it is. table must describe the elements' type.
template <class T>
inline void _arrayDestroyStruct(T*** arr, ParseInfo* table) {
    int size = _arrayGetSize(arr);
    for (int i = 0; i < size; i++)
        parserDestroy((void*)(*arr)[i], table, true);
    _arrayDestroy(arr);
}
