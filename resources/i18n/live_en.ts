<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>VeskLive</name>
    <message>
        <source>(Standard)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Variable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Neue Variable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stunde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sekunde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP-Adresse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subnetzmaske</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standardgateway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAC-Adresse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmwareversion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Helligkeitssensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annäherungssensor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feuchtigkeit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CO2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IN2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bewegungsmelder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
