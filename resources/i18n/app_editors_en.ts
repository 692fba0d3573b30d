<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>MQTT-Broker</source>
        <translation>MQTT broker</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Benutzername</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Client-ID</source>
        <translation>Client ID</translation>
    </message>
    <message>
        <source>0 &quot;Sek.&quot;</source>
        <translation>0 &quot;sec.&quot;</translation>
    </message>
    <message>
        <source>Keep-Alive</source>
        <translation>Keep-alive</translation>
    </message>
    <message>
        <source>Verbindungs Timeout</source>
        <translation>Connection timeout</translation>
    </message>
    <message>
        <source>Verbinden</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Saubere Sitzung</source>
        <translation>Clean session</translation>
    </message>
    <message>
        <source>Aufzeichnung anzeigen</source>
        <translation>Show recording</translation>
    </message>
    <message>
        <source>Als Standard Broker für neue Variablen verwenden</source>
        <translation>Use as default broker for new variables</translation>
    </message>
    <message>
        <source>Getrennt</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>Zeigt die integrierte Hilfe an bzw. bledet diese wieder aus</source>
        <translation>Shows or hides the built-in help</translation>
    </message>
    <message>
        <source>Verbunden (ClientID %1)</source>
        <translation>Connected (client ID %1)</translation>
    </message>
    <message>
        <source>Getrennt (%1)</source>
        <translation>Disconnected (%1)</translation>
    </message>
    <message>
        <source>MQTT-Variable</source>
        <translation>MQTT variable</translation>
    </message>
    <message>
        <source>Allgemeines</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Subscription</source>
        <translation>Subscription</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>Auswertetabelle</source>
        <translation>Evaluation table</translation>
    </message>
    <message>
        <source>Aufzeichnung</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Variable im Überwachungsfenster anzeigen</source>
        <translation>Show variable in the watch window</translation>
    </message>
    <message>
        <source>Datenempfang protokollieren und anzeigen</source>
        <translation>Record and show received data</translation>
    </message>
    <message>
        <source>Datenempfang deaktivieren (zu Testzwecken)</source>
        <translation>Disable data reception (for testing)</translation>
    </message>
    <message>
        <source>Parser</source>
        <translation>Parser</translation>
    </message>
    <message>
        <source>JSON Element</source>
        <translation>JSON element</translation>
    </message>
    <message>
        <source>JSON Pfad</source>
        <translation>JSON path</translation>
    </message>
    <message>
        <source>Datentyp</source>
        <translation>Data type</translation>
    </message>
    <message>
        <source>Text Formatierung</source>
        <translation>Text formatting</translation>
    </message>
    <message>
        <source>Auswertetabelle verwenden</source>
        <translation>Use evaluation table</translation>
    </message>
    <message>
        <source>Wertkorrektur</source>
        <translation>Value correction</translation>
    </message>
    <message>
        <source>Es erfolgt keine Wertkorrektur.
Der empfangene Zahlenwert wird direkt übernommen.</source>
        <translation>No value correction.
The received number is used as it is.</translation>
    </message>
    <message>
        <source>Eingangswert 1</source>
        <translation>Input value 1</translation>
    </message>
    <message>
        <source>Zielwert 1</source>
        <translation>Target value 1</translation>
    </message>
    <message>
        <source>Eingangswert 2</source>
        <translation>Input value 2</translation>
    </message>
    <message>
        <source>Zielwert 2</source>
        <translation>Target value 2</translation>
    </message>
    <message>
        <source>Limit</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Minimaler Wert</source>
        <translation>Minimum value</translation>
    </message>
    <message>
        <source>Maximaler Wert</source>
        <translation>Maximum value</translation>
    </message>
    <message>
        <source>Bei Unterschreitung</source>
        <translation>Below minimum</translation>
    </message>
    <message>
        <source>Bei Überschreitung</source>
        <translation>Above maximum</translation>
    </message>
    <message>
        <source>Richtungsmodus</source>
        <translation>Direction mode</translation>
    </message>
    <message>
        <source>Es erfolgt keine Richtungserkennung.</source>
        <translation>No direction detection.</translation>
    </message>
    <message>
        <source>Die Richtungserkennung ist vorzeichenabhängig.
Die Null-Toleranz bezieht sich auf die Differenz zwischen minimalem und maximalem Wert.</source>
        <translation>Direction detection depends on the sign.
The zero tolerance refers to the difference between the minimum and maximum value.</translation>
    </message>
    <message>
        <source>Richtung</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Null-Toleranz in Prozent</source>
        <translation>Zero tolerance in percent</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Nach oben</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Nach unten</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Vorlagen</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>Ersetzt alle Einträge durch die Open Weather Map Vorlage</source>
        <translation>Replaces all entries with the Open Weather Map template</translation>
    </message>
    <message>
        <source>Beaufortskala</source>
        <translation>Beaufort scale</translation>
    </message>
    <message>
        <source>Ersetzt alle Einträge durch die Beaufortskala</source>
        <translation>Replaces all entries with the Beaufort scale</translation>
    </message>
    <message>
        <source>Vergleich</source>
        <translation>Comparison</translation>
    </message>
    <message>
        <source>Vergleichswert</source>
        <translation>Comparison value</translation>
    </message>
    <message>
        <source>Wertstatus</source>
        <translation>Value status</translation>
    </message>
    <message>
        <source>Ergebniswert</source>
        <translation>Result value</translation>
    </message>
    <message>
        <source>Ergebnistext</source>
        <translation>Result text</translation>
    </message>
    <message>
        <source>Textfarbe</source>
        <translation>Text color</translation>
    </message>
    <message>
        <source>Text Hintergrundfarbe</source>
        <translation>Text background color</translation>
    </message>
    <message>
        <source>Tasten LED-Farbe</source>
        <translation>Key LED color</translation>
    </message>
    <message>
        <source>&amp;Vergleich</source>
        <translation>&amp;Comparison</translation>
    </message>
    <message>
        <source>Ver&amp;gleichswert</source>
        <translation>Comparison &amp;value</translation>
    </message>
    <message>
        <source>&amp;Status</source>
        <translation>&amp;Status</translation>
    </message>
    <message>
        <source>Der Ergebniswert ist nur bei gültigem Status verfügbar!</source>
        <translation>The result value is only available with a valid status!</translation>
    </message>
    <message>
        <source>Ergebnis&amp;wert</source>
        <translation>Result &amp;value</translation>
    </message>
    <message>
        <source>Der Ergebniswert entspricht dem Analogwert (nach Korrektur und Limits)</source>
        <translation>The result value is the analog value (after correction and limits)</translation>
    </message>
    <message>
        <source>Der Ergebniswert ist 0 wenn der Text leer, ansonsten 1.</source>
        <translation>The result value is 0 if the text is empty, otherwise 1.</translation>
    </message>
    <message>
        <source>Der Ergebniswert entspricht dem Empfangswert als Datum bzw. Zeit.</source>
        <translation>The result value is the received value as a date or time.</translation>
    </message>
    <message>
        <source>&amp;Ergebniswert</source>
        <translation>&amp;Result value</translation>
    </message>
    <message>
        <source>Ergebnis&amp;text</source>
        <translation>Result &amp;text</translation>
    </message>
    <message>
        <source>Testen</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Testwert</source>
        <translation>Test value</translation>
    </message>
    <message>
        <source>Empfangener Payload</source>
        <translation>Received payload</translation>
    </message>
    <message>
        <source>Ergebnis Zahlenwert</source>
        <translation>Result number</translation>
    </message>
    <message>
        <source>Ergebnis Prozentwert</source>
        <translation>Result percentage</translation>
    </message>
    <message>
        <source>Ergebnis Text</source>
        <translation>Result text</translation>
    </message>
    <message>
        <source>LED</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>Subscribe-Topic</source>
        <translation>Subscribe topic</translation>
    </message>
    <message>
        <source>(JSON Element auswählen!)</source>
        <translation>(Select a JSON element!)</translation>
    </message>
    <message>
        <source>Kein Vergleichwert notwendig, der Vergleich trifft immer zu!</source>
        <translation>No comparison value needed, the comparison always matches!</translation>
    </message>
    <message>
        <source>Hintergrundfarbe</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>Status &quot;%1&quot;. Ein Ergebniswert ist daher nicht verfügbar.</source>
        <translation>Status &quot;%1&quot;. No result value is available.</translation>
    </message>
    <message>
        <source>Damit die OpenWeatherMap Vorlage funktioniert muss der Datentyp auf Wetter eingestellt sein!<byte value="xd"/>Soll der Datentyp auf Wetter geändert werden?</source>
        <translation>For the OpenWeatherMap template to work, the data type must be set to Weather!<byte value="xd"/>Change the data type to Weather?</translation>
    </message>
    <message>
        <source>Kategorie</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Anzahl</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Löschen von %1</source>
        <translation>Delete %1</translation>
    </message>
    <message>
        <source>Dieses Element wird derzeit von anderen Elementen verwendet!
Wenn Sie dieses Element löschen, dann werden die folgenden Verknüpfungen automatisch durch &quot;%1&quot; ersetzt!</source>
        <translation>This item is currently used by other items!
If you delete this item, the following links will be replaced by &quot;%1&quot; automatically!</translation>
    </message>
    <message>
        <source>Dieses Element wird derzeit von anderen Elementen verwendet!
Wenn Sie dieses Element löschen, dann werden die folgenden Verknüpfungen automatisch aufgelöst!</source>
        <translation>This item is currently used by other items!
If you delete this item, the following links will be removed automatically!</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Systemvariable</source>
        <translation>System variable</translation>
    </message>
    <message>
        <source>Formatierung</source>
        <translation>Formatting</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Sounddatei öffnen</source>
        <translation>Open sound file</translation>
    </message>
    <message>
        <source>Neu laden</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Sounddatei neu einlesen</source>
        <translation>Reload the sound file</translation>
    </message>
    <message>
        <source>Abspielen</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Sound auf dem Lautsprecher des Computers abspielen</source>
        <translation>Play the sound on the computer&apos;s speaker</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Abspielen des Sounds anhalten</source>
        <translation>Stop playing the sound</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>&amp;Typ</source>
        <translation>&amp;Type</translation>
    </message>
    <message>
        <source>&amp;Datei</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Alle Sounddateien (*.wav;*.mp3)|*.wav;*.mp3|WAV Audiodateien (*.wav)|*.wav|MP3 Audiodateien (*.mp3)|*.mp3</source>
        <translation>All sound files (*.wav;*.mp3)|*.wav;*.mp3|WAV audio files (*.wav)|*.wav|MP3 audio files (*.mp3)|*.mp3</translation>
    </message>
    <message>
        <source>Dokumentation</source>
        <translation>Documentation</translation>
    </message>
    <message>
        <source>&amp;Beschreibung</source>
        <translation>&amp;Description</translation>
    </message>
    <message>
        <source>Verbindet den Broker einmal mit sauberer Sitzung neu: Er vergisst, was er für diesen Client hielt. QoS-2-Nachrichten, die auf seine Bestätigung warten, werden aufgegeben und gezählt; QoS-1-Nachrichten gehen erneut an ihn. Hilft, wenn Nachrichten nicht vorankommen.</source>
        <translation>Connects the broker once more with a clean session: it forgets what it held for this client. QoS 2 messages that wait for its acknowledgement are given up and counted; QoS 1 messages go to it again. Helps when messages are not getting through.</translation>
    </message>
</context>
</TS>
