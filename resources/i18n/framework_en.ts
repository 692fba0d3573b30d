<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>&amp;Übernehmen</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Vesk Tessaro läuft bereits.<byte value="xd"/>
Bitte schließen Sie die laufende Instanz, bevor Sie erneut starten.</source>
        <translation>Vesk Tessaro is already running.<byte value="xd"/>
Please close the running instance before starting it again.</translation>
    </message>
    <message>
        <source>(Standard)</source>
        <translation>(Default)</translation>
    </message>
    <message>
        <source>(Keine)</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>Ressourcenstatistik: Pictures: %1 (%2 max), Bitmaps: %3 (%4 max), Timers: %5 (%6 max), Threads: %7 (%8 max)</source>
        <translation>Resource statistics: Pictures: %1 (%2 max), Bitmaps: %3 (%4 max), Timers: %5 (%6 max), Threads: %7 (%8 max)</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek wurde nicht gefunden.</source>
        <translation>The Vesk library file was not found.</translation>
    </message>
</context>
</TS>
