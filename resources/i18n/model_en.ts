<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TLibraryUIControl</name>
    <message>
        <source>Keine Bibliothekseinträge vorhanden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alle %1 Bibliothekseinträge sichtbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 von %2 Bibliothekseinträgen sichtbar</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>veskTypes</name>
    <message>
        <source>Aus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grün</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blau</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weiß</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
