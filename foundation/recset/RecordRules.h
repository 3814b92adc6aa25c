#pragma once
// What a record type means to the engine, one specialisation per type:
//   static bool IsBlank(const T&)        a deleted (blank) record
//   static void MarkDeleted(T&)          make it blank
//   static bool Same(const T&, const T&) no change worth writing
//   static void SetEmpty(T&)             the empty record of the type
template <class T>
struct RecordRules;
