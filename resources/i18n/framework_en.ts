<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>AdvTools</name>
    <message>
        <source>Vesk Tessaro läuft bereits.<byte value="xd"/>
Bitte schließen Sie die laufende Instanz, bevor Sie erneut starten.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
