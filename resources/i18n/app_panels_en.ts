<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>0.00 Sek.</source>
        <translation>0.00 sec.</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Zuordnungsmodus</source>
        <translation>Assignment mode</translation>
    </message>
    <message>
        <source>Statische Zuordnung</source>
        <translation>Static assignment</translation>
    </message>
    <message>
        <source>Dynamische Zuordnung (Zuordnung erst im Schalterlayout)</source>
        <translation>Dynamic assignment (assigned in the switch layout)</translation>
    </message>
    <message>
        <source>Textfarbe</source>
        <translation>Text color</translation>
    </message>
    <message>
        <source>Hintergrundfarbe</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>Schriftart</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Animation/Bild</source>
        <translation>Animation/Image</translation>
    </message>
    <message>
        <source>Stil</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Fixes Bild</source>
        <translation>Static image</translation>
    </message>
    <message>
        <source>Es wird immer das gleiche Bild angezeigt!</source>
        <translation>The same image is always shown!</translation>
    </message>
    <message>
        <source>Einfache Animation</source>
        <translation>Simple animation</translation>
    </message>
    <message>
        <source>Ablauf</source>
        <translation>Sequence</translation>
    </message>
    <message>
        <source>Anzeigedauer pro Bild</source>
        <translation>Display time per image</translation>
    </message>
    <message>
        <source>Sonderpause (max)</source>
        <translation>Extra pause (max)</translation>
    </message>
    <message>
        <source>Sonderpause (min)</source>
        <translation>Extra pause (min)</translation>
    </message>
    <message>
        <source>Linear (symmetrische Aufteilung)</source>
        <translation>Linear (symmetric division)</translation>
    </message>
    <message>
        <source>Die Bilder werden linear in Abhängigkeit vom Prozentwert ausgewählt (0% entspricht dem 1. Bild und 100% dem letzten Bild)</source>
        <translation>The images are chosen linearly by the percentage (0% is the first image and 100% the last image)</translation>
    </message>
    <message>
        <source>Linear (asymmetrische Aufteilung)</source>
        <translation>Linear (asymmetric division)</translation>
    </message>
    <message>
        <source>Die Bilder werden linear in Abhängigkeit vom Prozentwert ausgewählt. Das Erste und letzte Bild für die Werte 0% bzw. 100% verwendet, Werte größer 0% und kleiner 100% verwenden die Bilder dazwischen.</source>
        <translation>The images are chosen linearly by the percentage. The first and last images are used for 0% and 100%; values above 0% and below 100% use the images in between.</translation>
    </message>
    <message>
        <source>Linear (Kreiswinkel)</source>
        <translation>Linear (circle angle)</translation>
    </message>
    <message>
        <source>Die Bilder bilden einen Kreis: bei vier Bildern gilt 0-12,5% für das erste, 12,5-37,5% für das zweite, 37,5-62,5% für das dritte, 62,5-87,5% für das vierte und 87,5-100% wieder für das erste Bild.</source>
        <translation>The images form a circle: with four images, 0-12.5% applies to the first, 12.5-37.5% to the second, 37.5-62.5% to the third, 62.5-87.5% to the fourth and 87.5-100% to the first image again.</translation>
    </message>
    <message>
        <source>Rotierend</source>
        <translation>Rotating</translation>
    </message>
    <message>
        <source>Testen</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Mit dem langsamen Intervall testen</source>
        <translation>Test with the slow interval</translation>
    </message>
    <message>
        <source>Mit dem schnellen Intervall testen</source>
        <translation>Test with the fast interval</translation>
    </message>
    <message>
        <source>Intervall (langsam)</source>
        <translation>Interval (slow)</translation>
    </message>
    <message>
        <source>Intervall (schnell)</source>
        <translation>Interval (fast)</translation>
    </message>
    <message>
        <source>Die Animation dreht sich wiederholend abhängig vom Prozentwert</source>
        <translation>The animation spins repeatedly depending on the percentage</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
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
        <source>Bilder neu laden</source>
        <translation>Reload images</translation>
    </message>
    <message>
        <source>Dynamische Zuordnung (Zuordnung erst im Switchdesign)</source>
        <translation>Dynamic assignment (assigned in the switch layout)</translation>
    </message>
    <message>
        <source>Aktion</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Einfachklick</source>
        <translation>Single click</translation>
    </message>
    <message>
        <source>Doppelklick</source>
        <translation>Double click</translation>
    </message>
    <message>
        <source>Dreifachklick</source>
        <translation>Triple click</translation>
    </message>
    <message>
        <source>Beim Drücken</source>
        <translation>On press</translation>
    </message>
    <message>
        <source>Beim Loslassen</source>
        <translation>On release</translation>
    </message>
    <message>
        <source>Deaktiviert</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Funktion</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>Wert</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Zielseite</source>
        <translation>Target page</translation>
    </message>
    <message>
        <source>Benutzerdefinierte Seite</source>
        <translation>Custom page</translation>
    </message>
    <message>
        <source>Lautstärke am Vesk Schalter</source>
        <translation>Volume on the Vesk switch</translation>
    </message>
    <message>
        <source>Wiederholung</source>
        <translation>Repeats</translation>
    </message>
    <message>
        <source>(Keine)</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>Pause zwischen Wiederholungen</source>
        <translation>Pause between repeats</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>(keiner)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>MQTT-Broker</source>
        <translation>MQTT broker</translation>
    </message>
    <message>
        <source>Topic</source>
        <translation>Topic</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Es wird die LED Farbe der Variable benutzt. Löschen Sie die Variablenzuordnung um eine fixe LED Farbe zu verwenden.</source>
        <translation>The variable's LED color is used. Remove the variable assignment to use a fixed LED color.</translation>
    </message>
    <message>
        <source>LED-Farbe</source>
        <translation>LED color</translation>
    </message>
    <message>
        <source>Wertzuweisung</source>
        <translation>Value assignment</translation>
    </message>
    <message>
        <source>Allgemeines</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Farbe Vesk Switch</source>
        <translation>Vesk Switch color</translation>
    </message>
    <message>
        <source>Montagehöhe</source>
        <translation>Mounting height</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Näherungssensor</source>
        <translation>Proximity sensor</translation>
    </message>
    <message>
        <source>Empfindlichkeit des Näherungssensors</source>
        <translation>Proximity sensor sensitivity</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Display Helligkeit im Normalbetrieb</source>
        <translation>Display brightness in normal operation</translation>
    </message>
    <message>
        <source>Standbyhelligkeit</source>
        <translation>Standby brightness</translation>
    </message>
    <message>
        <source>Display Helligkeit im Standbymodus</source>
        <translation>Display brightness in standby mode</translation>
    </message>
    <message>
        <source>Standby</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>Zeit bei Inaktivität bis zum Standby</source>
        <translation>Idle time until standby</translation>
    </message>
    <message>
        <source>Weiß</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Anthrazit</source>
        <translation>Anthracite</translation>
    </message>
    <message>
        <source>Schwarz</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Ab 145cm</source>
        <translation>145 cm and above</translation>
    </message>
    <message>
        <source>Unter 145cm</source>
        <translation>Below 145 cm</translation>
    </message>
    <message>
        <source>Näherungssensor (aus)</source>
        <translation>Proximity sensor (off)</translation>
    </message>
    <message>
        <source>Näherungssensor (%1%)</source>
        <translation>Proximity sensor (%1%)</translation>
    </message>
    <message>
        <source>Helligkeit (%1%)</source>
        <translation>Brightness (%1%)</translation>
    </message>
    <message>
        <source>Standbyhelligkeit (%1%)</source>
        <translation>Standby brightness (%1%)</translation>
    </message>
    <message>
        <source>Standby (deaktiviert)</source>
        <translation>Standby (disabled)</translation>
    </message>
    <message>
        <source>Standby (nach %1 Min.)</source>
        <translation>Standby (after %1 min.)</translation>
    </message>
    <message>
        <source>Seite</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Seitenname</source>
        <translation>Page name</translation>
    </message>
    <message>
        <source>Aufteilung</source>
        <translation>Tile layout</translation>
    </message>
    <message>
        <source>Zusatzinfo</source>
        <translation>Additional info</translation>
    </message>
    <message>
        <source>Hintergrunddesign</source>
        <translation>Background design</translation>
    </message>
    <message>
        <source>Für alle Seiten übernehmen</source>
        <translation>Apply to all pages</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Icon</translation>
    </message>
    <message>
        <source>Kategorie</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Unterkategorie</source>
        <translation>Subcategory</translation>
    </message>
    <message>
        <source>Icontitel</source>
        <translation>Icon title</translation>
    </message>
    <message>
        <source>Keiner</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Automatisch</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Oben</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Unten</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Iconbibliothek</source>
        <translation>Icon library</translation>
    </message>
    <message>
        <source>Für alle Symbole dieser Seite übernehmen</source>
        <translation>Apply to all icons on this page</translation>
    </message>
    <message>
        <source>Für alle Symbole auf allen Seiten übernehmen</source>
        <translation>Apply to all icons on all pages</translation>
    </message>
    <message>
        <source>Alle Bilder neu laden</source>
        <translation>Reload all images</translation>
    </message>
    <message>
        <source>Textfarbe (Standard)</source>
        <translation>Text color (default)</translation>
    </message>
    <message>
        <source>Textfarbe (ohne Verknüpfung)</source>
        <translation>Text color (unlinked)</translation>
    </message>
    <message>
        <source>Texthintergrundfarbe</source>
        <translation>Text background color</translation>
    </message>
    <message>
        <source>Iconbreite</source>
        <translation>Icon width</translation>
    </message>
    <message>
        <source>Iconhöhe</source>
        <translation>Icon height</translation>
    </message>
    <message>
        <source>Textbreite</source>
        <translation>Text width</translation>
    </message>
    <message>
        <source>Texthöhe</source>
        <translation>Text height</translation>
    </message>
    <message>
        <source>Vorschau-Hintergrundfarbe</source>
        <translation>Preview background color</translation>
    </message>
    <message>
        <source>Text-Einstellungen für</source>
        <translation>Text settings for</translation>
    </message>
    <message>
        <source>Horizontale Iconausrichtung</source>
        <translation>Horizontal icon alignment</translation>
    </message>
    <message>
        <source>Vertikale Iconausrichtung</source>
        <translation>Vertical icon alignment</translation>
    </message>
    <message>
        <source>Zusätzliche vertikale Iconanpassung (obere Kacheln)</source>
        <translation>Additional vertical icon adjustment (top tiles)</translation>
    </message>
    <message>
        <source>Zusätzliche vertikale Iconanpassung (untere Kacheln)</source>
        <translation>Additional vertical icon adjustment (bottom tiles)</translation>
    </message>
    <message>
        <source>Zusätzliche horizontale Iconanpassung (linke Kacheln)</source>
        <translation>Additional horizontal icon adjustment (left tiles)</translation>
    </message>
    <message>
        <source>Zusätzliche horizontale Iconanpassung (rechte Kacheln)</source>
        <translation>Additional horizontal icon adjustment (right tiles)</translation>
    </message>
    <message>
        <source>Auto Icon-Textposition oben</source>
        <translation>Auto icon text position top</translation>
    </message>
    <message>
        <source>Auto Icon-Textposition mitte</source>
        <translation>Auto icon text position center</translation>
    </message>
    <message>
        <source>Auto Icon-Textposition unten</source>
        <translation>Auto icon text position bottom</translation>
    </message>
    <message>
        <source>Änderungszeit</source>
        <translation>Changed at</translation>
    </message>
    <message>
        <source>Payload</source>
        <translation>Payload</translation>
    </message>
    <message>
        <source>Geparst</source>
        <translation>Parsed</translation>
    </message>
    <message>
        <source>Ausgewertet</source>
        <translation>Evaluated</translation>
    </message>
    <message>
        <source>QoS</source>
        <translation>QoS</translation>
    </message>
    <message>
        <source>Retain</source>
        <translation>Retain</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Variable erstellen...</source>
        <translation>Create variable...</translation>
    </message>
    <message>
        <source>Erstellt eine Variable auf Basis des ausgewählten Topics</source>
        <translation>Creates a variable from the selected topic</translation>
    </message>
    <message>
        <source>Alle Einträge löschen</source>
        <translation>Delete all entries</translation>
    </message>
    <message>
        <source>Löscht alle aufgezeichneten Einträge</source>
        <translation>Deletes all recorded entries</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Topicsuche</source>
        <translation>Topic search</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Übernehmen</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>Iconzustand</source>
        <translation>Icon state</translation>
    </message>
    <message>
        <source>Wert #%1</source>
        <translation>Value #%1</translation>
    </message>
    <message>
        <source>Wertauswahl</source>
        <translation>Value selection</translation>
    </message>
    <message>
        <source>Titel</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Abspielen</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Spielt den ausgewählten Sound ab</source>
        <translation>Plays the selected sound</translation>
    </message>
    <message>
        <source>Auflösen</source>
        <translation>Remove link</translation>
    </message>
    <message>
        <source>Für alle übernehmen</source>
        <translation>Apply to all</translation>
    </message>
    <message>
        <source>Zustand</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Bildindex</source>
        <translation>Image index</translation>
    </message>
    <message>
        <source>Fixer Text</source>
        <translation>Static text</translation>
    </message>
    <message>
        <source>Verknüpfung auflösen</source>
        <translation>Remove link</translation>
    </message>
    <message>
        <source>Für dieses übernehmen</source>
        <translation>Apply to this one</translation>
    </message>
    <message>
        <source>Linke obere Taste</source>
        <translation>Top left key</translation>
    </message>
    <message>
        <source>Rechte obere Taste</source>
        <translation>Top right key</translation>
    </message>
    <message>
        <source>Linke untere Taste</source>
        <translation>Bottom left key</translation>
    </message>
    <message>
        <source>Rechte untere Taste</source>
        <translation>Bottom right key</translation>
    </message>
    <message>
        <source>Linke obere LED</source>
        <translation>Top left LED</translation>
    </message>
    <message>
        <source>Rechte obere LED</source>
        <translation>Top right LED</translation>
    </message>
    <message>
        <source>Linke untere LED</source>
        <translation>Bottom left LED</translation>
    </message>
    <message>
        <source>Rechte untere LED</source>
        <translation>Bottom right LED</translation>
    </message>
</context>
</TS>
