<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>(Keine)</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>Es wurde kein Netzwerkadapter gefunden!</source>
        <translation>No network adapter was found!</translation>
    </message>
    <message>
        <source>Der Netzwerkadapter ist nicht verbunden!</source>
        <translation>The network adapter is not connected!</translation>
    </message>
</context>
</TS>
