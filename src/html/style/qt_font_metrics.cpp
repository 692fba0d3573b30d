// Font measuring through Qt. Families that pages name and that are not
// installed resolve to their metric-compatible substitutes.

#include "html/style/font_metrics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <cmath>

namespace {

// Families pages commonly name, and the installed fonts with the same metrics.
const char* const cSubstitutes[][2] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
};

class TQtFontMetricsProvider final : public ThtFontMetricsProvider
{
public:
    bool GetTextMetrics(const QString& Name, int32_t Height, ThtFontStyles Style, uint8_t CharSet,
                        ThtTextMetrics& Tm) override
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        // Painting asks for every run it writes: a font is measured once.
        const TMetricsKey Key{Name, Height, Style, CharSet};
        if (const auto It = FMetrics.constFind(Key); It != FMetrics.constEnd()) {
            Tm = It.value();
            return true;
        }
        QFont F(ResolveFamily(Name));
        F.setPixelSize(std::max(1, std::abs(Height)));
        F.setBold(Style & fsBold);
        F.setItalic(Style & fsItalic);
        F.setUnderline(Style & fsUnderline);
        F.setStrikeOut(Style & fsStrikeOut);
        const QFontMetricsF M(F);
        Tm.tmAscent = int32_t(std::ceil(M.ascent()));
        Tm.tmDescent = int32_t(std::ceil(M.descent()));
        Tm.tmHeight = Tm.tmAscent + Tm.tmDescent;
        // A negative request asks for the em height; the rest of the cell is internal leading.
        Tm.tmInternalLeading = std::max(0, Tm.tmHeight - std::abs(Height));
        Tm.tmExternalLeading = std::max(0, int32_t(std::lround(M.leading())));
        Tm.tmAveCharWidth = int32_t(std::lround(M.averageCharWidth()));
        Tm.tmMaxCharWidth = int32_t(std::lround(M.maxWidth()));
        Tm.tmCharSet = IsSymbolFamily(F.family()) ? cSymbolCharSet : CharSet;
        FMetrics.insert(Key, Tm);
        return true;
    }

    bool IsFontInstalled(const QString& Family) override
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        const QString L = Family.toLower();
        auto It = FInstalled.constFind(L);
        if (It != FInstalled.constEnd())
            return It.value();
        bool Found = false;
        const QString Resolved = ResolveFamily(Family);
        const QStringList Families = QFontDatabase::families();
        for (const QString& F : Families)
            if (F.compare(Resolved, Qt::CaseInsensitive) == 0) {
                Found = true;
                break;
            }
        FInstalled.insert(L, Found);
        return Found;
    }

    uint8_t RealCharSet(uint8_t CharSet) override
    {
        // Fonts here are Unicode; a request keeps its character set.
        return CharSet;
    }

private:
    static QString ResolveFamily(const QString& Name) { return ResolveFontFamily(Name); }

    static bool IsSymbolFamily(const QString& Family)
    {
        const auto Systems = QFontDatabase::writingSystems(Family);
        return Systems.size() == 1 && Systems.first() == QFontDatabase::Symbol;
    }

    QHash<QString, bool> FInstalled;

    struct TMetricsKey
    {
        QString Name;
        int32_t Height;
        ThtFontStyles Style;
        uint8_t CharSet;
        bool operator==(const TMetricsKey& K) const
        {
            return Height == K.Height && Style == K.Style && CharSet == K.CharSet && Name == K.Name;
        }
        friend size_t qHash(const TMetricsKey& K, size_t Seed = 0)
        {
            return qHashMulti(Seed, K.Name, K.Height, K.Style, K.CharSet);
        }
    };
    QHash<TMetricsKey, ThtTextMetrics> FMetrics;
};

} // namespace

QString ResolveFontFamily(const QString& Name)
{
    // Asked for every measured run: the font database is consulted once per
    // name (and thread: a table of its own costs no lock).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Name;
    thread_local QHash<QString, QString> Resolved;
    auto It = Resolved.constFind(Name);
    if (It != Resolved.constEnd())
        return It.value();
    QString R = Name;
    const QString L = Name.toLower();
    // The substitutes are plain family names: looked up among the installed
    // ones, not resolved as aliases, which asks fontconfig as much as a load.
    for (const auto& S : cSubstitutes)
        if (L == QLatin1String(S[0])) {
            const QStringList Installed = QFontDatabase::families();
            if (Installed.contains(QLatin1String(S[1]), Qt::CaseInsensitive) &&
                !Installed.contains(Name, Qt::CaseInsensitive))
                R = QLatin1String(S[1]);
            break;
        }
    Resolved.insert(Name, R);
    return R;
}

std::shared_ptr<ThtFontMetricsProvider> MakeQtFontMetricsProvider()
{
    return std::make_shared<TQtFontMetricsProvider>();
}
