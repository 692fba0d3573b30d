<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Der Drucker druckt aktuell nicht</source>
        <translation>The printer is not printing at the moment</translation>
    </message>
    <message>
        <source>Druckvorgang läuft</source>
        <translation>Printing in progress</translation>
    </message>
    <message>
        <source>Ausgewählter Drucker ist ungültig</source>
        <translation>Selected printer is invalid</translation>
    </message>
</context>
</TS>
