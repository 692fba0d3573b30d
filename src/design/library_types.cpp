/*
 * Supplies names, keywords and search texts for the tile types, tile infos, symbol types and
 * symbol sub-types. Names go from fixed German source texts through the translation; keywords come
 * from TKeywordTables, built once with the lists as written and upper-cased copies; SearchTexts
 * joins an upper-cased name and its keywords into one string per value. Enumerator values serve as
 * table indexes, so the name tables must follow the order of the enums. Results are kept in
 * function-local statics, so the language and locale of the first call stay in force. A value
 * outside a table gives an empty text or list.
 */
#include "design/library_types.h"
#include "platform/ui_text.h"

#include <QCoreApplication>
#include <QLocale>
#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{

// Display names are looked up once: a search asks for them for every page.
template<size_t N> std::vector<QString> Translated(const std::array<const char*, N>& aSource)
{
    // The entries keep the order of aSource, so index i of the result is the translation of source
    // i. The callers keep the vector in a static, which is why a language switched later does not
    // reach it.
    std::vector<QString> names;
    for (const char* s : aSource)
        names.push_back(TUiText::tr(s));
    return names;
}

// Returns an empty string instead of reading outside the vector. With the four symbol info names,
// index 3 gives the text for "Unten" and index 4 gives nothing. The sign is tested before the cast
// to size_t could turn -1 into a huge index.
QString Pick(const std::vector<QString>& aNames, int aIndex)
{
    return aIndex >= 0 && aIndex < int(aNames.size()) ? aNames[size_t(aIndex)] : QString();
}

// The literals hold umlauts and signs such as "°C" as UTF-8 bytes and must be decoded as such; a
// Latin-1 conversion would split each of these characters in two. No words give an empty list,
// which the titles use.
QStringList Words(std::initializer_list<const char*> aWords)
{
    QStringList list;
    for (const char* w : aWords)
        list.append(QString::fromUtf8(w));
    return list;
}

// Makes a new list and leaves aWords as written. The locale is the default one at the time of the
// call, so text compared with these words has to be upper-cased in the same way.
QStringList Upper(const QStringList& aWords)
{
    const QLocale locale;
    QStringList list;
    for (const QString& w : aWords)
        list.append(locale.toUpper(w));
    return list;
}

// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it is;
// Translated does the lookup. The position is the value of TTileType. One text too many does not
// compile, but one too few does and leaves a null pointer at the end.
constexpr std::array<const char*, cTileTypeCount> cTileTypeNames{
    QT_TRANSLATE_NOOP("TUiText", "Eine einzige große Kachel"),
    QT_TRANSLATE_NOOP("TUiText", "Links und rechts je eine große Kachel"),
    QT_TRANSLATE_NOOP("TUiText", "Links eine große und rechts zwei kleine Kacheln"),
    QT_TRANSLATE_NOOP("TUiText", "Links zwei kleine und rechts eine große Kachel"),
    QT_TRANSLATE_NOOP("TUiText", "Oben und unten je eine große Kachel"),
    QT_TRANSLATE_NOOP("TUiText", "Oben eine große und unten zwei kleine Kacheln"),
    QT_TRANSLATE_NOOP("TUiText", "Oben zwei kleine und unten eine große Kachel"),
    QT_TRANSLATE_NOOP("TUiText", "Vier kleine Kacheln"),
    QT_TRANSLATE_NOOP("TUiText", "Bildschirmschoner"),
};

// Runs parallel to TileInfo in the TKeywordTables constructor: entry 6 is "Wetter" here and the
// weather words there. Moving an entry in one place means moving it in the other and in the enum.
constexpr std::array<const char*, cTileInfoCount> cTileInfoNames{
    QT_TRANSLATE_NOOP("TUiText", "Keine"),   QT_TRANSLATE_NOOP("TUiText", "Oben"),
    QT_TRANSLATE_NOOP("TUiText", "Mitte"),   QT_TRANSLATE_NOOP("TUiText", "Unten"),
    QT_TRANSLATE_NOOP("TUiText", "Mitte (klein)"), QT_TRANSLATE_NOOP("TUiText", "Einfach"),
    QT_TRANSLATE_NOOP("TUiText", "Wetter"),  QT_TRANSLATE_NOOP("TUiText", "Uhrzeit & Datum"),
    QT_TRANSLATE_NOOP("TUiText", "Benutzerdefiniert"),
};

constexpr std::array<const char*, cSymbolTypeCount> cSymbolTypeNames{
    QT_TRANSLATE_NOOP("TUiText", "Licht"),      QT_TRANSLATE_NOOP("TUiText", "Beschattung"),
    QT_TRANSLATE_NOOP("TUiText", "Klima"),      QT_TRANSLATE_NOOP("TUiText", "Türen & Fenster"),
    QT_TRANSLATE_NOOP("TUiText", "Multimedia"), QT_TRANSLATE_NOOP("TUiText", "Szenen"),
    QT_TRANSLATE_NOOP("TUiText", "Energie"),    QT_TRANSLATE_NOOP("TUiText", "Wetter"),
    QT_TRANSLATE_NOOP("TUiText", "Symbol"),     QT_TRANSLATE_NOOP("TUiText", "Sonstiges"),
    QT_TRANSLATE_NOOP("TUiText", "Textinfo"),
};

// One flat list over the sub-types of all symbol types, with the two title positions first. This
// table goes by position, while the keywords are assigned by enumerator in Kinds: a text inserted
// in the wrong place shifts the names of all later kinds but leaves their keywords where they
// were, so the two no longer belong together.
constexpr std::array<const char*, cSymbolSubTypeCount> cSymbolSubTypeNames{
    QT_TRANSLATE_NOOP("TUiText", "Oben"),
    QT_TRANSLATE_NOOP("TUiText", "Unten"),
    QT_TRANSLATE_NOOP("TUiText", "Standardleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Stiegenleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Wandleuchte horizontal (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Wandleuchte vertikal (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Wandleuchte (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Wandleuchte (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Außenleuchte (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Außenleuchte (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Effektleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Hängeleuchte (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Hängeleuchte (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Hängeleuchte (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Deckenleuchte (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Deckenleuchte (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Deckenleuchte (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Dimmer (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Dimmer (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "RGB (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "RGB (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Neonleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Stehleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Tischleuchte"),
    QT_TRANSLATE_NOOP("TUiText", "Raffstore"),
    QT_TRANSLATE_NOOP("TUiText", "Rollladen"),
    QT_TRANSLATE_NOOP("TUiText", "Vorhang"),
    QT_TRANSLATE_NOOP("TUiText", "Markise"),
    QT_TRANSLATE_NOOP("TUiText", "Lamellenwinkel"),
    QT_TRANSLATE_NOOP("TUiText", "Intelligentes Glas"),
    QT_TRANSLATE_NOOP("TUiText", "Heizen (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Heizen (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Heizen (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Kühlen"),
    QT_TRANSLATE_NOOP("TUiText", "Temperatur"),
    QT_TRANSLATE_NOOP("TUiText", "Lüftung (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Lüftung (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Kamin/Ofen"),
    QT_TRANSLATE_NOOP("TUiText", "Fenster"),
    QT_TRANSLATE_NOOP("TUiText", "Dachfenster"),
    QT_TRANSLATE_NOOP("TUiText", "Schiebetüre"),
    QT_TRANSLATE_NOOP("TUiText", "Türe"),
    QT_TRANSLATE_NOOP("TUiText", "Tor"),
    QT_TRANSLATE_NOOP("TUiText", "Garage"),
    QT_TRANSLATE_NOOP("TUiText", "Öffner"),
    QT_TRANSLATE_NOOP("TUiText", "Glocke"),
    QT_TRANSLATE_NOOP("TUiText", "Schloss"),
    // Paired with the value names (and keyword lists) they describe.
    QT_TRANSLATE_NOOP("TUiText", "Türsensor"),
    QT_TRANSLATE_NOOP("TUiText", "Fenstersensor"),
    QT_TRANSLATE_NOOP("TUiText", "Audio"),
    QT_TRANSLATE_NOOP("TUiText", "Video"),
    QT_TRANSLATE_NOOP("TUiText", "Beamer"),
    QT_TRANSLATE_NOOP("TUiText", "Kamera (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Kamera (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Play"),
    QT_TRANSLATE_NOOP("TUiText", "Pause"),
    QT_TRANSLATE_NOOP("TUiText", "Play & Pause"),
    QT_TRANSLATE_NOOP("TUiText", "Stop"),
    QT_TRANSLATE_NOOP("TUiText", "Voriges"),
    QT_TRANSLATE_NOOP("TUiText", "Nächstes"),
    QT_TRANSLATE_NOOP("TUiText", "Lautstärke"),
    QT_TRANSLATE_NOOP("TUiText", "Stumm"),
    QT_TRANSLATE_NOOP("TUiText", "Spa"),
    QT_TRANSLATE_NOOP("TUiText", "Romantisch"),
    QT_TRANSLATE_NOOP("TUiText", "Konferenz"),
    QT_TRANSLATE_NOOP("TUiText", "Arbeit"),
    QT_TRANSLATE_NOOP("TUiText", "Tag & Nacht"),
    QT_TRANSLATE_NOOP("TUiText", "Automatisch & Manuell"),
    QT_TRANSLATE_NOOP("TUiText", "Ein & Aus"),
    QT_TRANSLATE_NOOP("TUiText", "Haus/Wohnung betreten & verlassen"),
    QT_TRANSLATE_NOOP("TUiText", "Haus/Wohnung anwesend/abwesend"),
    QT_TRANSLATE_NOOP("TUiText", "Wärmepumpe"),
    QT_TRANSLATE_NOOP("TUiText", "Elektrofahrzeug"),
    QT_TRANSLATE_NOOP("TUiText", "Haus"),
    QT_TRANSLATE_NOOP("TUiText", "Netz"),
    QT_TRANSLATE_NOOP("TUiText", "Solarmodul"),
    QT_TRANSLATE_NOOP("TUiText", "Batterie"),
    QT_TRANSLATE_NOOP("TUiText", "Ladestation"),
    QT_TRANSLATE_NOOP("TUiText", "Heizstab"),
    QT_TRANSLATE_NOOP("TUiText", "Smart-Meter"),
    QT_TRANSLATE_NOOP("TUiText", "Wettersymbole"),
    QT_TRANSLATE_NOOP("TUiText", "Windgeschwindigkeit"),
    QT_TRANSLATE_NOOP("TUiText", "Windrichtung"),
    QT_TRANSLATE_NOOP("TUiText", "Wetterstation"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil links (groß & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil rechts (groß & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil auf (groß & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil ab (groß & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil links (klein & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil rechts (klein & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil auf (klein & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil ab (klein & klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil links (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil rechts (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil auf (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil ab (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil links (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil rechts (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil auf (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil ab (retro)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil links (animiert)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil rechts (animiert)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil auf (animiert)"),
    QT_TRANSLATE_NOOP("TUiText", "Pfeil ab (animiert)"),
    QT_TRANSLATE_NOOP("TUiText", "Zurück links"),
    QT_TRANSLATE_NOOP("TUiText", "Zurück rechts"),
    QT_TRANSLATE_NOOP("TUiText", "Zurück oben"),
    QT_TRANSLATE_NOOP("TUiText", "Zurück unten"),
    QT_TRANSLATE_NOOP("TUiText", "Plus (+)"),
    QT_TRANSLATE_NOOP("TUiText", "Minus (-)"),
    QT_TRANSLATE_NOOP("TUiText", "Information"),
    QT_TRANSLATE_NOOP("TUiText", "Barometer (horizontal)"),
    QT_TRANSLATE_NOOP("TUiText", "Barometer (vertikal)"),
    QT_TRANSLATE_NOOP("TUiText", "Barometer (gebogen)"),
    QT_TRANSLATE_NOOP("TUiText", "Stecker (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Stecker (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Steckdose (modern)"),
    QT_TRANSLATE_NOOP("TUiText", "Steckdose (klassisch)"),
    QT_TRANSLATE_NOOP("TUiText", "Wasserkocher"),
    QT_TRANSLATE_NOOP("TUiText", "Kaffee"),
    QT_TRANSLATE_NOOP("TUiText", "Schwimmbecken"),
    QT_TRANSLATE_NOOP("TUiText", "Pumpe"),
    QT_TRANSLATE_NOOP("TUiText", "Zisterne"),
    QT_TRANSLATE_NOOP("TUiText", "Sensor"),
    QT_TRANSLATE_NOOP("TUiText", "Feuchtigkeitssensor"),
    QT_TRANSLATE_NOOP("TUiText", "Temperatursensor"),
    QT_TRANSLATE_NOOP("TUiText", "Badewanne"),
    QT_TRANSLATE_NOOP("TUiText", "Garderobe"),
    QT_TRANSLATE_NOOP("TUiText", "Waschmaschine"),
    QT_TRANSLATE_NOOP("TUiText", "Trockner"),
    QT_TRANSLATE_NOOP("TUiText", "Alarm"),
    QT_TRANSLATE_NOOP("TUiText", "Timer"),
};

// The size is written out as 4, with no count constant. A further value needs its text and a 5
// here; until then Pick gives an empty name for it.
constexpr std::array<const char*, 4> cSymbolInfoNames{
    QT_TRANSLATE_NOOP("TUiText", "Keiner"), QT_TRANSLATE_NOOP("TUiText", "Automatisch"),
    QT_TRANSLATE_NOOP("TUiText", "Oben"), QT_TRANSLATE_NOOP("TUiText", "Unten"),
};

// Keyword data: fixed, neither saved nor translated. German words first, then English.
struct TKeywordTables
{
    std::array<QStringList, cTileTypeCount> TileType;
    std::array<QStringList, cTileInfoCount> TileInfo;
    std::array<QStringList, cSymbolTypeCount> SymbolType;
    // Not owned: each pointer that is set leads into SharedLists, and kinds with the same words
    // hold the same pointer. The braces start all of them as null, which stands for a kind that no
    // Kinds call has named.
    std::array<const QStringList*, cSymbolSubTypeCount> SubTypeOwn{};
    // Owns the lists behind SubTypeOwn. The unique_ptr keeps each list at its address while the
    // vector grows; with the lists stored directly, a reallocation would leave the pointers
    // already given out dangling.
    std::vector<std::unique_ptr<QStringList>> SharedLists;
    QStringList Measurands;
    // Upper-cased for the search.
    std::array<QStringList, cTileTypeCount> TileTypeUpper;
    std::array<QStringList, cTileInfoCount> TileInfoUpper;
    std::array<QStringList, cSymbolTypeCount> SymbolTypeUpper;
    std::array<QStringList, cSymbolSubTypeCount> SubTypeUpper;
    // Stays empty. The accessors return references, and for values without a list this gives them
    // an object that lives as long as the tables.
    QStringList Empty;

    // One list shared by the kinds given.
    void Kinds(std::initializer_list<TSymbolSubType> aKinds, std::initializer_list<const char*> aWords)
    {
        // The list is stored first, so that back() is the new one when its address is taken.
        // Naming a kind in a second call would replace its pointer: the last list wins and the
        // words are not merged.
        SharedLists.push_back(std::make_unique<QStringList>(Words(aWords)));
        for (TSymbolSubType k : aKinds)
            SubTypeOwn[k] = SharedLists.back().get();
    }

    TKeywordTables();
};

// Fills the lists as written first and the upper-cased copies last, because Upper copies: a word
// added after the loops at the end would be missing from the search. It runs while the static in
// Tables is being initialised, so nothing called from here may call Tables again.
TKeywordTables::TKeywordTables()
{
    const QStringList one = Words({"1", "eins", "one"}), two = Words({"2", "zwei", "two"}),
                      three = Words({"3", "drei", "three"}), four = Words({"4", "vier", "four"});
    // The words count the tiles of the layout named at the same index: entry 2, one large tile on
    // the left and two small ones on the right, makes 1 + 2 = 3 and gets three. The screen saver
    // at index 8 gets words of its own instead of a number.
    TileType = {one, two, three, three, two, three, three, four, Words({"Bildschirmschoner", "Screensaver"})};
    const QStringList info = Words({"Info", "Information"});
    // Indexes 1 to 4, from "Oben" to "Mitte (klein)", share the info words. "Keine", "Einfach" and
    // "Benutzerdefiniert" (0, 5 and 8) have no keywords, so their search text is the name alone.
    TileInfo = {QStringList(), info, info, info, info, QStringList(), Words({"Wetter", "Weather"}),
                Words({"Datum", "Zeit", "Uhrzeit", "Date", "Time"}), QStringList()};

    // Same order as cSymbolTypeNames; the last entry, "Textinfo", has no keywords. A word that is
    // the same in both languages, such as "Multimedia" or "Status", stands once in each half.
    SymbolType = {
        Words({"Licht", "Beleuchtung", "Lampen", "Light", "Lighting", "Lamps"}),
        Words({"Beschattung", "Verdunkelung", "abdunkeln", "Shading", "Darkening", "Dim"}),
        Words({"Klima", "HKLS", "Temperatur", "Regelung", "Climate", "HVAC", "Temperature", "Control"}),
        Words({"Fenster", "Tür", "Window", "Door"}),
        Words({"Multimedia", "Multimedia"}),
        Words({"Szenen", "Status", "Scenes", "Status"}),
        Words({"Energie", "PV", "Photovoltaik", "Solar", "Verbrauch", "Strom", "Sonnenenergie", "Laden", "Messen", "Energy",
               "PV", "Photovoltaics", "Solar", "Consumption", "Electricity", "Solar Energy", "Charging", "Measuring"}),
        Words({"Wetter", "Wetterstation", "Temperatur", "Außen", "Weather", "Weather Station", "Temperature", "Outdoor"}),
        Words({"Symbole", "Anzeige", "Symbols", "Display"}),
        Words({"Sonstiges", "Geräte", "Allgemeines", "Andere", "Other", "Devices", "General", "Miscellaneous"}),
        QStringList(),
    };

    // Formulas and units stand once, as they are the same in both languages; the other terms come
    // as pairs of a German word and its English one. The last loop of this constructor adds the
    // list to the three sensor kinds that SymbolSubTypeHasMeasurands names.
    Measurands = Words({"O2", "CO2", "CO", "Cl", "VOC", "NO2", "SO2", "O3", "CH4", "H2S", "PM2.5", "PM10", "NH3", "Lux", "pH",
                        "Chlor", "Cholorine", "Volt", "Ampere", "Watt", "Taupunkt", "Dew point", "Luftdruck",
                        "Atmospheric pressure", "Leitfähigkeit", "Conductibility", "TDS", "ORP", "Licht", "Light",
                        "Helligkeit", "Brightness", "UV", "Bewegung", "Motion", "Präsenz", "Presence", "Kreisel", "Gyro"});

    // Gives the two titles a list without words. SymbolSubTypeOwnKeywords then returns that list,
    // which looks the same to a caller as Empty does for a kind without a pointer.
    Kinds({sstTitleTop, sstTitleBottom}, {});
    // Light.
    Kinds({sstLightDefault}, {"Licht", "Glühbirne", "Birne", "Light", "Bulb", "Lamp"});
    Kinds({sstLightStair}, {"Treppe", "Stiege", "Treppenlicht", "Stairs", "Staircase", "Stair Light"});
    // Four kinds point to one list, so a word for wall lamps fits all of them; only their names,
    // which SearchTexts adds, tell modern, classic and retro apart.
    Kinds({sstLightWallHorizontalModern, sstLightWallVerticalModern, sstLightWallClassic, sstLightWallRetro},
          {"Wandlampe", "Wandleuchte", "Wandlicht", "Wall Lamp", "Wall Light", "Wall Lighting"});
    Kinds({sstLightOutdoorModern, sstLightOutdoorClassic},
          {"Außenleuchte", "Außenlicht", "Garten", "Terrasse", "Outdoor Light", "Outside Light", "Garden", "Terrace"});
    Kinds({sstLightEffect}, {"Effekt", "Stimmung", "Akzent", "Effect", "Mood", "Accent"});
    Kinds({sstLightHangModern, sstLightHangClassic, sstLightHangRetro},
          {"Hängeleuchte", "Pendelleuchte", "Hängelampe", "Pendant Light", "Hanging Lamp", "Pendant Lamp"});
    Kinds({sstLightCeilingModern, sstLightCeilingClassic},
          {"Deckenleuchte", "Deckenlampe", "Deckenlicht", "Kronleuchter", "Ceiling Light", "Ceiling Lamp", "Ceiling Lighting",
           "Chandelier"});
    // The retro ceiling light is kept out of the list above: its words are those of a spotlight.
    // "Deckenleuchte" reaches it through its German name, not through a keyword.
    Kinds({sstLightCeilingRetro}, {"Scheinwerfer", "Strahler", "Spotlight", "Floodlight"});
    Kinds({sstLightDimmerModern, sstLightDimmerClassic},
          {"Dimmer", "Dimmen", "Helligkeit", "Regler", "Dimmer", "Dimming", "Brightness", "Control"});
    Kinds({sstLightRGBModern, sstLightRGBClassic}, {"RGB", "Farbe", "Farbwechsel", "RGB", "Colour", "Color Change"});
    Kinds({sstLightNeon}, {"Neonröhre", "Leuchtstoffröhre", "Neon Tube", "Fluorescent Tube"});
    Kinds({sstLightFloor}, {"Stehlampe", "Stehleuchte", "Floor Lamp", "Standard Lamp"});
    Kinds({sstLightTable}, {"Tischlampe", "Tischleuchte", "Nachttischlampe", "Table Lamp", "Desk Lamp", "Bedside Lamp"});
    // Shading.
    Kinds({sstShadingBlind, sstShadingShutter},
          {"Raffstore", "Jalousie", "Rollladen", "Rollo", "Beschattung", "Venetian Blind", "Blind", "Shutter", "Roller Shutter",
           "Shading"});
    Kinds({sstShadingCurtain}, {"Vorhang", "Gardine", "Übergardine", "Curtain", "Drape", "Drapery"});
    Kinds({sstShadingMarquee}, {"Markise", "Awning"});
    Kinds({sstShadingSlatAngle}, {"Lamellen", "Lamellenwinkel", "Neigung", "Slats", "Slat Angle", "Tilt"});
    Kinds({sstShadingSmartGlass}, {"Glas", "Intelligentes Glas", "Verdunkelung", "Glass", "Smart Glass", "Dimming"});
    // Climate.
    Kinds({sstClimateHeatingModern, sstClimateHeatingClassic, sstsstClimateHeatingRetro},
          {"Heizung", "Heizen", "Heizkörper", "Wärme", "Fußbodenheizung", "Heating", "Heat", "Radiator", "Warmth",
           "Floor Heating"});
    Kinds({sstClimateCooling},
          {"Kühlung", "Kühlen", "Klimaanlage", "Kälte", "Klimagerät", "Cooling", "Cool", "Air Conditioning", "Cold",
           "Air Conditioner"});
    Kinds({sstClimateTemperature},
          {"Temperatur", "Thermometer", "Raumtemperatur", "Grad", "Temperature", "Thermometer", "Room Temperature", "Degrees"});
    Kinds({sstClimateVentilationModern, sstClimateVentilationClassic},
          {"Lüftung", "Lüfter", "Ventilator", "Belüftung", "Frischluft", "Luft", "Ventilation", "Fan", "Ventilator", "Airing",
           "Fresh Air", "Air"});
    Kinds({sstClimateChimney}, {"Kamin", "Ofen", "Feuer", "Holzofen", "Chimney", "Fireplace", "Fire", "Stove"});
    // Doors and windows.
    Kinds({sstDoorAndWindowWindow, sstDoorAndWindowRooflight}, {"Fenster", "Dachfenster", "Window", "Skylight"});
    Kinds({sstDoorAndWindowSlidingDoor, sstDoorAndWindowDoor}, {"Tür", "Schiebetür", "Door", "Sliding Door"});
    Kinds({sstDoorAndWindowGate}, {"Tor", "Gate"});
    Kinds({sstDoorAndWindowGarage}, {"Garage", "Garage"});
    // "Summer" is the German word for a buzzer, the partner of "Buzzer" in the English half, and
    // not the season.
    Kinds({sstDoorAndWindowOpener},
          {"Öffner", "Türöffner", "Öffnen", "Summer", "Entriegeln", "Opener", "Door Opener", "Open", "Buzzer", "Unlock"});
    Kinds({sstDoorAndWindowBell}, {"Glocke", "Klingel", "Türklingel", "Läuten", "Bell", "Doorbell", "Ring", "Chime"});
    Kinds({sstDoorAndWindowLock},
          {"Schloss", "Türschloss", "Verriegeln", "Abschließen", "Sicherheit", "Lock", "Door Lock", "Bolt", "Locking",
           "Security"});
    Kinds({sstDoorAndWindowDoorSensor}, {"Türsensor", "Sensor", "Tür", "Door Sensor", "Sensor", "Door"});
    Kinds({sstDoorAndWindowWindowSensor}, {"Fenstersensor", "Sensor", "Fenster", "Window Sensor", "Sensor", "Window"});
    // Multimedia.
    Kinds({sstMultimediaAudio}, {"Audio", "Musik", "Radio", "Audio", "Music", "Radio"});
    Kinds({sstMultimediaVideo}, {"Video", "Fernseher", "Film", "Video", "Television", "Movie"});
    Kinds({sstMultimediaBeamer}, {"Beamer", "Projector"});
    Kinds({sstMultimediaCameraModern, sstMultimediaCameraClassic},
          {"Kamera", "Überwachung", "Video", "Sicherheit", "Webcam", "Camera", "Surveillance", "Video", "Security", "Webcam"});
    // The six controls share one list, so each is found by the words of the others: "Stumm" fits
    // the play symbol too. The name in the search text is what differs.
    Kinds({sstMultimediaPlay, sstMultimediaPause, sstMultimediaPlayPause, sstMultimediaStop, sstMultimediaVolume,
           sstMultimediaMute},
          {"Audio", "Video", "Symbole", "Bedienfelder", "Einstellungen", "Play", "Pause", "Stop", "Stumm", "Lautstärke",
           "Lautsprecher", "Volumen", "Audio", "Video", "Symbols", "Controls", "Settings", "Play", "Pause", "Stop", "Mute",
           "Volume", "Speaker", "Volume"});
    // Kept apart from the controls above to add the direction words, but one list serves both
    // directions, so "Next" fits sstMultimediaPrev as well.
    Kinds({sstMultimediaPrev, sstMultimediaNext},
          {"Audio", "Video", "Symbole", "Bedienfelder", "Einstellungen", "Lautsprecher", "Next", "Prev", "Nächstes", "weiter",
           "voriges", "vorheriges", "zurück", "Audio", "Video", "Symbols", "Controls", "Settings", "Speaker", "Next",
           "Previous", "Next", "Forward", "Previous", "Back"});
    // Scenes.
    Kinds({sstSceneSpa}, {"Spa", "Wellness", "Sauna", "Spa", "Wellness", "Sauna"});
    Kinds({sstSceneRomance}, {"Romantik", "Romantisch", "Romance", "Romantic"});
    Kinds({sstSceneConference, sstSceneWork},
          {"Konferenz", "Arbeit", "Büro", "Besprechung", "Conference", "Work", "Office", "Meeting"});
    Kinds({sstSceneDayAndNight}, {"Tag", "Nacht", "Sonne", "Mond", "Day", "Night", "Sun", "Moon"});
    // "Auto" stands for automatic here and for a car at sstEnergyElectricCar, so it fits both
    // kinds.
    Kinds({sstSceneAutoAndManual},
          {"Automatisch", "Manuell", "Auto", "Hand", "Modus", "Betriebsart", "Automatic", "Manual", "Auto", "Hand", "Mode",
           "Operating Mode"});
    Kinds({sstSceneOnAndOff}, {"Ein", "Aus", "Schalter", "On", "Off", "Switch"});
    Kinds({sstSceneHomeEnterLeave, sstSceneHomePresenceAbsence},
          {"Haus", "Wohnung", "Betreten", "Verlassen", "Kommen", "Gehen", "Anwesend", "Abwesend", "House", "Home", "Enter",
           "Leave", "Arrive", "Depart", "Present", "Absent"});
    // Energy.
    Kinds({sstEnergyHeatPump}, {"Wärmepumpe", "Heat Pump"});
    Kinds({sstEnergyElectricCar},
          {"Elektroauto", "Elektrofahrzeug", "Auto", "E-Auto", "Fahrzeug", "Laden", "Electric Car", "Electric Vehicle", "Car",
           "EV", "Vehicle", "Charging"});
    Kinds({sstEnergyHome}, {"Haus", "Verbrauch", "Home", "Consumption"});
    Kinds({sstEnergyGrid}, {"Netz", "Stromnetz", "Einspeisung", "Grid", "Power Grid", "Feed-in"});
    Kinds({sstEnergySolarPanel}, {"Solar", "Photovoltaik", "PV", "Solarmodul", "Solar", "Photovoltaics", "PV", "Solar Panel"});
    // "Laden" and "Charging" stand at the electric car, the battery and the charging station, so
    // either word fits all three kinds.
    Kinds({sstEnergyBattery},
          {"Batterie", "Akku", "Speicher", "Ladezustand", "Stromspeicher", "Laden", "Battery", "Accumulator", "Storage",
           "State of Charge", "Power Storage", "Charging"});
    Kinds({sstEnergyChargingStation},
          {"Ladestation", "Wallbox", "Ladesäule", "Laden", "Elektroauto", "Charging Station", "Wallbox", "Charger", "Charging",
           "Electric Car"});
    Kinds({sstEnergyHeatingRod}, {"Heizstab", "Warmwasser", "Boiler", "Überschuss", "Heating Rod", "Hot Water", "Boiler", "Surplus"});
    Kinds({sstEnergySmartMeter},
          {"Smart-Meter", "Zähler", "Stromzähler", "Verbrauch", "Messen", "Smart Meter", "Meter", "Electricity Meter",
           "Consumption", "Measuring"});
    // Weather.
    Kinds({sstWeatherState, sstWeatherWindSpeed, sstWeatherWindDirection, sstWeatherStation},
          {"Wetter", "Wind", "Regen", "Sonne", "Weather", "Wind", "Rain", "Sun"});
    // Symbols: one list per arrow direction, whatever the style.
    Kinds({sstSymbolArrowClassicBigLeft, sstSymbolArrowClassicSmallLeft, sstSymbolArrowModernLeft, sstSymbolArrowRetroLeft,
           sstSymbolArrowAnimatedLeft, sstSymbolArrowBackLeft},
          {"Pfeil", "Links", "Zurück", "Rückwärts", "Arrow", "Left", "Back", "Backward"});
    // The English half follows the German one word for word, which is why "Forward" stands twice,
    // for "Weiter" and for "Vorwärts". The repeat adds a line to the search text but no further
    // match.
    Kinds({sstSymbolArrowClassicBigRight, sstSymbolArrowClassicSmallRight, sstSymbolArrowModernRight,
           sstSymbolArrowRetroRight, sstSymbolArrowAnimatedRight, sstSymbolArrowBackRight},
          {"Pfeil", "Rechts", "Weiter", "Vorwärts", "Arrow", "Right", "Forward", "Forward"});
    Kinds({sstSymbolArrowClassicBigUp, sstSymbolArrowClassicSmallUp, sstSymbolArrowModernUp, sstSymbolArrowRetroUp,
           sstSymbolArrowAnimatedUp, sstSymbolArrowBackUp},
          {"Pfeil", "rauf", "Hinauf", "Hoch", "Arrow", "Up", "Upwards", "Up"});
    Kinds({sstSymbolArrowClassicBigDown, sstSymbolArrowClassicSmallDown, sstSymbolArrowModernDown, sstSymbolArrowRetroDown,
           sstSymbolArrowAnimatedDown, sstSymbolArrowBackDown},
          {"Pfeil", "Runter", "Hinunter", "Arrow", "Down", "Downwards"});
    Kinds({sstSymbolPlus}, {"Plus", "Plus"});
    Kinds({sstSymbolMinus}, {"Minus", "Minus"});
    Kinds({sstSymbolInformation}, {"Info", "Info"});
    // Other.
    Kinds({sstOtherBarometerHorizontal, sstOtherBarometerVertical, sstOtherBarometerCurved},
          {"Barometer", "Anzeige", "Pegel", "Füllstand", "Skala", "Barometer", "Gauge", "Level", "Fill Level", "Scale"});
    Kinds({sstOtherPlugModern, sstOtherPlugClassic, sstOtherSocketModern, sstOtherSocketClassic},
          {"Stecker", "Steckdose", "Strom", "Schaltsteckdose", "Plug", "Socket", "Power", "Smart Plug"});
    Kinds({sstOtherKettle}, {"Wasserkocher", "Tee", "Kettle", "Tea"});
    Kinds({sstOtherCoffee}, {"Kaffee", "Kaffeemaschine", "Coffee", "Coffee Machine"});
    Kinds({sstOtherPool}, {"Pool", "Schwimmbecken", "Schwimmen", "Pool", "Swimming Pool", "Swimming"});
    Kinds({sstOtherPump}, {"Pumpe", "Wasserpumpe", "Pump", "Water Pump"});
    Kinds({sstOtherCistern}, {"Zisterne", "Regenwasser", "Cistern", "Rainwater"});
    // Only the own words belong here. The measurands are added in the last loop, so that
    // SymbolSubTypeOwnKeywords returns just these four strings and SymbolSubTypeKeywords returns
    // them with the measurands.
    Kinds({sstOtherSensor}, {"Sensor", "messen", "Sensor", "Measure"});
    Kinds({sstOtherSensorHumidity},
          {"Sensor", "Feuchte", "Feuchtigkeit", "Luftfeuchtigkeit", "RH", "Thermometer", "Sensor", "Humidity", "Moisture",
           "Humidity", "RH", "Thermometer"});
    Kinds({sstOtherSensorTemperature},
          {"Sensor", "Temperatur", "°C", "messen", "Thermometer", "Sensor", "Temperature", "°C", "Measure", "Thermometer"});
    Kinds({sstOtherBathtub}, {"Badewanne", "Bad", "Bathtub", "Bath"});
    Kinds({sstOtherCorridor}, {"Garderobe", "Flur", "Diele", "Wardrobe", "Corridor", "Hallway"});
    Kinds({sstOtherWashingMachine}, {"Waschmaschine", "Washing Machine"});
    Kinds({sstOtherDryer}, {"Trockner", "Dryer"});
    Kinds({sstOtherAlarm},
          {"Alarm", "Alarmanlage", "Sirene", "Einbruch", "Warnung", "Alarm", "Alarm System", "Siren", "Burglary", "Warning"});
    Kinds({sstOtherTimer},
          {"Timer", "Stopuhr", "Wecker", "Alarm", "Signal", "Timer", "Stopwatch", "Alarm Clock", "Alarm", "Signal"});

    for (int i = 0; i < cTileTypeCount; ++i)
        TileTypeUpper[size_t(i)] = Upper(TileType[size_t(i)]);
    for (int i = 0; i < cTileInfoCount; ++i)
        TileInfoUpper[size_t(i)] = Upper(TileInfo[size_t(i)]);
    for (int i = 0; i < cSymbolTypeCount; ++i)
        SymbolTypeUpper[size_t(i)] = Upper(SymbolType[size_t(i)]);
    // Each kind goes through three steps: own words, measurands if SymbolSubTypeHasMeasurands says
    // so, then upper case. For sstOtherSensor that makes 4 + 39 = 43 words; for sstSymbolPlus it
    // is just the two own words.
    for (int i = 0; i < cSymbolSubTypeCount; ++i) {
        const QStringList* own = SubTypeOwn[size_t(i)];
        // A copy, since the own list must stay as it is: appending in place would put the
        // measurands into what SymbolSubTypeOwnKeywords returns. A kind without a pointer starts
        // with an empty list instead of a null access.
        QStringList all = own ? *own : QStringList();
        if (SymbolSubTypeHasMeasurands(TSymbolSubType(i)))
            all += Measurands;
        SubTypeUpper[size_t(i)] = Upper(all);
    }
}

const TKeywordTables& Tables()
{
    // The first call builds the tables, and C++ makes other threads that arrive meanwhile wait
    // until they are complete. After that the tables are const, so references into them can be
    // handed out and stay valid until the statics are destroyed at program end.
    static const TKeywordTables tables;
    return tables;
}

template<class E> bool InRange(E aValue, int aCount)
{
    // aCount itself is already outside: with a count of 9, 8 passes and 9 does not. The callers
    // need the test because operator[] of std::array does not check its index.
    return int(aValue) >= 0 && int(aValue) < aCount;
}
} // namespace

QString TileTypeName(TTileType aValue)
{
    static const std::vector<QString> names = Translated(cTileTypeNames);
    return Pick(names, int(aValue));
}

QString TileInfoName(TTileInfo aValue)
{
    // Each name function has its own static, so a table is translated when its first name is asked
    // for and not before.
    static const std::vector<QString> names = Translated(cTileInfoNames);
    return Pick(names, int(aValue));
}

QString SymbolTypeName(TSymbolType aValue)
{
    static const std::vector<QString> names = Translated(cSymbolTypeNames);
    return Pick(names, int(aValue));
}

QString SymbolSubTypeName(TSymbolSubType aValue)
{
    static const std::vector<QString> names = Translated(cSymbolSubTypeNames);
    return Pick(names, int(aValue));
}

QString SymbolInfoName(TSymbolInfo aValue)
{
    static const std::vector<QString> names = Translated(cSymbolInfoNames);
    return Pick(names, int(aValue));
}

const QStringList& TileTypeKeywords(TTileType aValue)
{
    // Both branches are const lists inside the static tables, so no temporary is made and the
    // returned reference stays valid after the call.
    return InRange(aValue, cTileTypeCount) ? Tables().TileTypeUpper[aValue] : Tables().Empty;
}

const QStringList& TileInfoKeywords(TTileInfo aValue)
{
    return InRange(aValue, cTileInfoCount) ? Tables().TileInfoUpper[aValue] : Tables().Empty;
}

const QStringList& SymbolTypeKeywords(TSymbolType aValue)
{
    return InRange(aValue, cSymbolTypeCount) ? Tables().SymbolTypeUpper[aValue] : Tables().Empty;
}

const QStringList& SymbolSubTypeKeywords(TSymbolSubType aValue)
{
    return InRange(aValue, cSymbolSubTypeCount) ? Tables().SubTypeUpper[aValue] : Tables().Empty;
}

const QStringList& SymbolSubTypeOwnKeywords(TSymbolSubType aValue)
{
    // The range test has to come first, as it guards the index into SubTypeOwn in the second test.
    // Without the null test, a kind that no Kinds call names would lead to a null access below.
    if (!InRange(aValue, cSymbolSubTypeCount) || !Tables().SubTypeOwn[aValue])
        return Tables().Empty;
    // Not upper-cased. Kinds that share a list return the same object, for example
    // sstSymbolArrowModernUp and sstSymbolArrowRetroUp.
    return *Tables().SubTypeOwn[aValue];
}

// Called from the TKeywordTables constructor, while the static in Tables is still being
// initialised. It therefore has to work on the value alone; a lookup through Tables here would
// re-enter that initialisation, which is undefined behaviour.
bool SymbolSubTypeHasMeasurands(TSymbolSubType aValue)
{
    return aValue == sstOtherSensor || aValue == sstOtherSensorHumidity || aValue == sstOtherSensorTemperature;
}

const QStringList& MeasurandKeywords() { return Tables().Measurands; }

const QStringList& SymbolTypeKeywordsAsWritten(TSymbolType aValue)
{
    return InRange(aValue, cSymbolTypeCount) ? Tables().SymbolType[aValue] : Tables().Empty;
}

namespace
{
// Puts what a value can be found by into one string, so that a search needs a single look instead
// of a walk through a list. With the German names, tile info 6 gives "WETTER", "WETTER" and
// "WEATHER" on three lines: the name first, then the keywords. The line break keeps the end of one
// word and the start of the next from forming a false match. A value without keywords gives just
// its name, with no break behind it.
template<int N, class E> std::array<QString, N> SearchTexts(QString (*aName)(E), const QStringList& (*aKeywords)(E))
{
    // Only the name is upper-cased with this locale; aKeywords must be one of the functions whose
    // lists are already in upper case.
    const QLocale locale;
    std::array<QString, N> texts;
    for (int i = 0; i < N; ++i)
        texts[size_t(i)] = (QStringList{locale.toUpper(aName(E(i)))} + aKeywords(E(i))).join(QLatin1Char('\n'));
    return texts;
}

// Unlike Pick this returns a reference, so an index out of range needs an object that outlives the
// call: the static empty string.
template<int N> const QString& PickText(const std::array<QString, N>& aTexts, int aIndex)
{
    static const QString empty;
    return aIndex >= 0 && aIndex < N ? aTexts[size_t(aIndex)] : empty;
}
} // namespace

const QString& TileTypeSearchText(TTileType aValue)
{
    static const auto texts = SearchTexts<cTileTypeCount>(TileTypeName, TileTypeKeywords);
    return PickText<cTileTypeCount>(texts, int(aValue));
}

const QString& TileInfoSearchText(TTileInfo aValue)
{
    static const auto texts = SearchTexts<cTileInfoCount>(TileInfoName, TileInfoKeywords);
    return PickText<cTileInfoCount>(texts, int(aValue));
}

const QString& SymbolTypeSearchText(TSymbolType aValue)
{
    static const auto texts = SearchTexts<cSymbolTypeCount>(SymbolTypeName, SymbolTypeKeywords);
    return PickText<cSymbolTypeCount>(texts, int(aValue));
}

const QString& SymbolSubTypeSearchText(TSymbolSubType aValue)
{
    // Built from SymbolSubTypeKeywords and not from the own words, so the text of sstOtherSensor
    // has 1 + 4 + 39 = 44 lines and the kind can be found by "CO2" too.
    static const auto texts = SearchTexts<cSymbolSubTypeCount>(SymbolSubTypeName, SymbolSubTypeKeywords);
    return PickText<cSymbolSubTypeCount>(texts, int(aValue));
}
