#pragma once
// Topic filter rules shared by every route that decides whether a received
// message reaches a subscription: the broker resource's match and dispatch
// index and the client's local match. They follow what brokers deliver:
// - a filter that is not valid matches nothing;
// - "+" matches one level, "#" the rest including the parent level (a/# matches a);
// - a filter whose first level is a wildcard never matches a topic that
//   starts with "$" (those are the broker's own topics).
#include <QByteArrayView>
#include <QStringView>

#include <type_traits>

namespace mqtt_topics {

// A separator or wildcard character in the view's own character type.
template <class View>
constexpr auto Ch(char aChar)
{
    if constexpr (std::is_same_v<View, QStringView>)
        return QChar(char16_t(aChar));
    else
        return aChar;
}

// Walks the "/"-separated levels of a topic or filter without copying;
// empty levels count (a leading, doubled or trailing "/" gives one).
template <class View>
class TLevelWalker
{
public:
    explicit TLevelWalker(View aText) : fText(aText) {}
    bool Next(View& aLevel)
    {
        if (fDone)
            return false;
        const qsizetype slash = fText.indexOf(Ch<View>('/'), fPos);
        if (slash < 0) {
            aLevel = fText.sliced(fPos);
            fDone = true;
        } else {
            aLevel = fText.sliced(fPos, slash - fPos);
            fPos = slash + 1;
        }
        return true;
    }

private:
    View fText;
    qsizetype fPos = 0;
    bool fDone = false;
};

template <class View>
bool IsHash(View aLevel) { return aLevel.size() == 1 && aLevel.front() == Ch<View>('#'); }
template <class View>
bool IsPlus(View aLevel) { return aLevel.size() == 1 && aLevel.front() == Ch<View>('+'); }

template <class View>
bool FilterIsValid(View aFilter)
{
    if (aFilter.isEmpty())
        return false;
    TLevelWalker<View> levels(aFilter);
    View level;
    bool hashSeen = false;
    while (levels.Next(level)) {
        if (hashSeen)
            return false; // "#" must be the last level
        if (level.contains(Ch<View>('#'))) {
            if (!IsHash(level))
                return false;
            hashSeen = true;
        } else if (level.contains(Ch<View>('+')) && !IsPlus(level)) {
            return false;
        }
    }
    return true;
}

// A topic starting with "$" is out of reach of a filter starting with a wildcard.
template <class View>
bool DollarShielded(View aFilter, View aTopic)
{
    return !aTopic.isEmpty() && aTopic.front() == Ch<View>('$') && !aFilter.isEmpty() &&
           (aFilter.front() == Ch<View>('+') || aFilter.front() == Ch<View>('#'));
}

// The match of a filter already known to be valid.
template <class View>
bool ValidFilterMatches(View aFilter, View aTopic)
{
    if (aTopic.isEmpty() || DollarShielded(aFilter, aTopic))
        return false;
    TLevelWalker<View> filter(aFilter), topic(aTopic);
    View f, t;
    for (;;) {
        const bool hasTopic = topic.Next(t);
        const bool hasFilter = filter.Next(f);
        if (!hasTopic)
            return !hasFilter || (IsHash(f) && !filter.Next(f));
        if (!hasFilter)
            return false;
        if (IsHash(f))
            return true;
        if (!IsPlus(f) && f != t)
            return false;
    }
}

template <class View>
bool Matches(View aFilter, View aTopic)
{
    return FilterIsValid(aFilter) && ValidFilterMatches(aFilter, aTopic);
}

} // namespace mqtt_topics
