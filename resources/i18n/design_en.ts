<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TResourceDocu</name>
    <message>
        <source>Neue Dokumentation</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TResourceGraphicSymbolLink</name>
    <message>
        <source>Symbol</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TResourceGraphicText</name>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TResourceLED</name>
    <message>
        <source>LED</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TResourceLibraryPage</name>
    <message>
        <source>Icontitel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zusatzinfo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Iconzustand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wert #%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TResourcePage</name>
    <message>
        <source>%1. Seite</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSwitchDesign</name>
    <message>
        <source>Schalterlayout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Neues Schalterlayout</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSwitchDesignPage</name>
    <message>
        <source>An dieser Position befindet sich bereits ein Icon! Wollen Sie dieses Icon durch das neue Icon ersetzen?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VeskDesign</name>
    <message>
        <source>Statische Zuordnung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dynamische Zuordnung (Zuordnung erst im Switchdesign)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VeskLibrary</name>
    <message>
        <source>Eine einzige große Kachel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Links und rechts je eine große Kachel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Links eine große und rechts zwei kleine Kacheln</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Links zwei kleine und rechts eine große Kachel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oben und unten je eine große Kachel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oben eine große und unten zwei kleine Kacheln</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oben zwei kleine und unten eine große Kachel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vier kleine Kacheln</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bildschirmschoner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oben</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mitte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mitte (klein)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Einfach</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wetter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uhrzeit &amp; Datum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Licht</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beschattung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Klima</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Türen &amp; Fenster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multimedia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Szenen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonstiges</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Textinfo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standardleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stiegenleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wandleuchte horizontal (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wandleuchte vertikal (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wandleuchte (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wandleuchte (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Außenleuchte (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Außenleuchte (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effektleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hängeleuchte (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hängeleuchte (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hängeleuchte (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deckenleuchte (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deckenleuchte (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deckenleuchte (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dimmer (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dimmer (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RGB (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RGB (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Neonleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stehleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tischleuchte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raffstore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rollladen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vorhang</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lamellenwinkel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intelligentes Glas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heizen (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heizen (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heizen (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kühlen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lüftung (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lüftung (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kamin/Ofen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fenster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dachfenster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schiebetüre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Türe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Garage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Öffner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Glocke</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schloss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Türsensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fenstersensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beamer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kamera (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kamera (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play &amp; Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voriges</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nächstes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lautstärke</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stumm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Romantisch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Konferenz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arbeit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tag &amp; Nacht</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatisch &amp; Manuell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ein &amp; Aus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Haus/Wohnung betreten &amp; verlassen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Haus/Wohnung anwesend/abwesend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wärmepumpe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elektrofahrzeug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Haus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Netz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solarmodul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Batterie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ladestation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heizstab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart-Meter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wettersymbole</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windgeschwindigkeit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windrichtung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wetterstation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil links (groß &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil rechts (groß &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil auf (groß &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil ab (groß &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil links (klein &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil rechts (klein &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil auf (klein &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil ab (klein &amp; klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil links (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil rechts (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil auf (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil ab (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil links (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil rechts (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil auf (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil ab (retro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil links (animiert)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil rechts (animiert)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil auf (animiert)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pfeil ab (animiert)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zurück links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zurück rechts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zurück oben</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zurück unten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plus (+)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minus (-)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Barometer (horizontal)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Barometer (vertikal)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Barometer (gebogen)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stecker (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stecker (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steckdose (modern)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steckdose (klassisch)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wasserkocher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kaffee</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schwimmbecken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pumpe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zisterne</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feuchtigkeitssensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperatursensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Badewanne</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Garderobe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waschmaschine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trockner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keiner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatisch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
