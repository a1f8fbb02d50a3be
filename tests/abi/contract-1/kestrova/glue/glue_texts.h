#pragma once
// The glue's two texts, assembled at run time from a table of single
// characters (the finished texts are nowhere in the program's data):
//   - the notice text, at most 63 characters;
//   - the build-date text, at most 15 characters: the date the glue was
//     compiled, "Mmm dd yyyy" with the day in two digits and the year
//     written with "%04d". It is the same in every run of one build.
// Each writes into out (size characters with the terminator), cut to fit
// and always terminated; nothing when out is null or size < 1.
#include <cstdint>

void MakeNoticeText(char16_t* out, int32_t size);
void MakeBuildDateText(char16_t* out, int32_t size);
