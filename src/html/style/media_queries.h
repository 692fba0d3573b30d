#pragma once
// Media texts ("screen and (min-width: 100px), print", "(width < 600px)")
// into query lists, and whether a list matches the output device. Each query
// of a list is read on its own; one that cannot be read is "not all" (a
// negated mtAll without tests); an empty text is "all".

#include "html/style/style_types.h"

void ParseMediaQueries(const QString& Text, ThtMediaQueries& Queries);
bool MatchesMediaQueries(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler, void* Sender);
