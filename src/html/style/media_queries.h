#pragma once
// Media texts ("screen and (min-width: 100px), print") into query lists, and
// whether a list matches the output device.

#include "html/style/style_types.h"

void ParseMediaQueries(const QString& Text, ThtMediaQueries& Queries);
bool MatchesMediaQueries(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler, void* Sender);
