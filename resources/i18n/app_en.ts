<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Info über Vesk Tessaro</source>
        <translation>About Vesk Tessaro</translation>
    </message>
    <message>
        <source>Nach einem Update anzeigen</source>
        <translation>Show after an update</translation>
    </message>
    <message>
        <source>Änderungsprotokoll</source>
        <translation>Change Log</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Als Standard verwenden</source>
        <translation>Use as default</translation>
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
        <source>Schriftart</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Fett</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Kursiv</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Unterstrichen</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>&amp;Schriftart</source>
        <translation>&amp;Font</translation>
    </message>
    <message>
        <source>Schriftgrad</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>Vorschau (Speicherbedarf ca. %1kB)</source>
        <translation>Preview (needs about %1kB of memory)</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Vorschau</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Farbe vom Bildschirm abnehmen, Abbruch mit ESC.</source>
        <translation>Pick a color from the screen, cancel with ESC.</translation>
    </message>
    <message>
        <source>RGB Farbcode</source>
        <translation>RGB color code</translation>
    </message>
    <message>
        <source>Die integrierte Hilfe konnte nicht geladen werden!<byte value="xd"/>Möglicherweise müssen Sie das Programm neu starten oder neu installieren!</source>
        <translation>The integrated help could not be loaded!<byte value="xd"/>You may need to restart or reinstall the program!</translation>
    </message>
    <message>
        <source>Die Hilfedatei wurde nicht gefunden!<byte value="xd"/>Möglicherweise müssen Sie das Programm neu starten oder neu installieren!</source>
        <translation>The help file was not found!<byte value="xd"/>You may need to restart or reinstall the program!</translation>
    </message>
    <message>
        <source>Das Manual wurde nicht gefunden!<byte value="xd"/>Möglicherweise müssen Sie das Programm neu starten oder neu installieren!</source>
        <translation>The manual was not found!<byte value="xd"/>You may need to restart or reinstall the program!</translation>
    </message>
    <message>
        <source>The language setting will only take effect after restarting the program. Therefore, please close the program and restart it!<byte value="xd"/>Die Sprache wird erst nach einem Neustart des Programms übernommen. Bitte beenden Sie daher das Programm und starten Sie es erneut!</source>
        <translation>The language setting will only take effect after restarting the program. Therefore, please close the program and restart it!</translation>
    </message>
    <message>
        <source>The language file was not found, maybe you need to reinstall the software!<byte value="xd"/>Die Sprachdatei wurde nicht gefunden. Möglichweise müssen Sie die Software neu installieren!</source>
        <translation>The language file was not found, maybe you need to reinstall the software!</translation>
    </message>
    <message>
        <source>Vesk Tessaro Projekte (*.veskiot, *.veskiotc)|*.veskiot;*.veskiotc|Alle Dateien|*.*</source>
        <translation>Vesk Tessaro projects (*.veskiot, *.veskiotc)|*.veskiot;*.veskiotc|All files|*.*</translation>
    </message>
    <message>
        <source>Vesk Tessaro Projekt komprimiert (*.veskiotc)|*.veskiotc|Vesk Tessaro Projekt unkomprimiert (*.veskiot)|*.veskiot|Alle Dateien|*.*</source>
        <translation>Vesk Tessaro project, compressed (*.veskiotc)|*.veskiotc|Vesk Tessaro project, uncompressed (*.veskiot)|*.veskiot|All files|*.*</translation>
    </message>
    <message>
        <source>&amp;Neu</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>Erstellt ein neues Projekt</source>
        <translation>Creates a new project</translation>
    </message>
    <message>
        <source>Ö&amp;ffnen...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Öffnet ein bestehendes Projekt</source>
        <translation>Opens an existing project</translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Speichert das aktuelle Projekt</source>
        <translation>Saves the current project</translation>
    </message>
    <message>
        <source>Speichern &amp;unter...</source>
        <translation>Save &amp;as...</translation>
    </message>
    <message>
        <source>Speichert das aktuelle Projekt unter einem neuen Namen</source>
        <translation>Saves the current project under a new name</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Beendet den Vesk Tessaro</source>
        <translation>Exits Vesk Tessaro</translation>
    </message>
    <message>
        <source>&amp;Rückgängig</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>Rückgängig|Setzt die vorherige Aktion zurück.|14</source>
        <translation>Undo|Reverts the previous action.|14</translation>
    </message>
    <message>
        <source>&amp;Wiederholen</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Wiederholen|Stellt die vorherig zurückgesetzte Aktion wieder her.|15</source>
        <translation>Redo|Restores the action reverted last.|15</translation>
    </message>
    <message>
        <source>&amp;Ausschneiden</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben|10</source>
        <translation>Cut|Moves the selected object to the clipboard|10</translation>
    </message>
    <message>
        <source>&amp;Kopieren</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>Kopieren|Markiertes Objekt in die Zwischenablage kopieren|11</source>
        <translation>Copy|Copies the selected object to the clipboard|11</translation>
    </message>
    <message>
        <source>&amp;Einfügen</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Einfügen|Inhalt der Zwischenablage einfügen|12</source>
        <translation>Paste|Pastes the content of the clipboard|12</translation>
    </message>
    <message>
        <source>&amp;Überlappend</source>
        <translation>&amp;Cascade</translation>
    </message>
    <message>
        <source>Fenster überlappend anordnen</source>
        <translation>Cascade windows</translation>
    </message>
    <message>
        <source>&amp;Horizontal anordnen</source>
        <translation>Tile &amp;horizontally</translation>
    </message>
    <message>
        <source>Fenster horizontal anordnen</source>
        <translation>Tile windows horizontally</translation>
    </message>
    <message>
        <source>&amp;Vertikal anordnen</source>
        <translation>Tile &amp;vertically</translation>
    </message>
    <message>
        <source>Fenster vertikal anordnen</source>
        <translation>Tile windows vertically</translation>
    </message>
    <message>
        <source>Alle &amp;schließen</source>
        <translation>Close &amp;all</translation>
    </message>
    <message>
        <source>Alle Fenster schließen</source>
        <translation>Close all windows</translation>
    </message>
    <message>
        <source>&amp;Livetest</source>
        <translation>&amp;Live test</translation>
    </message>
    <message>
        <source>Wechselt zwischen Bearbeitungsmodus und Livetest</source>
        <translation>Switches between edit mode and live test</translation>
    </message>
    <message>
        <source>&amp;Videoaufnahme</source>
        <translation>&amp;Video recording</translation>
    </message>
    <message>
        <source>&amp;Deutsch</source>
        <translation>&amp;Deutsch</translation>
    </message>
    <message>
        <source>Ändert die Sprache des Vesk Tessaros auf Deutsch</source>
        <translation>Changes the language of Vesk Tessaro to German</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <source>Changes the language of the Vesk Tessaro to English</source>
        <translation>Changes the language of Vesk Tessaro to English</translation>
    </message>
    <message>
        <source>Ü&amp;bersicht</source>
        <translation>&amp;Overview</translation>
    </message>
    <message>
        <source>&amp;Erste Schritte</source>
        <translation>&amp;First steps</translation>
    </message>
    <message>
        <source>&amp;Integrierte Hilfe anzeigen</source>
        <translation>Show &amp;integrated help</translation>
    </message>
    <message>
        <source>Integrierte Hilfe anzeigen</source>
        <translation>Show integrated help</translation>
    </message>
    <message>
        <source>I&amp;ntegrierte Hilfe ausblenden</source>
        <translation>&amp;Hide integrated help</translation>
    </message>
    <message>
        <source>Integrierte Hilfe ausblenden</source>
        <translation>Hide integrated help</translation>
    </message>
    <message>
        <source>In ei&amp;genem Fenster öffnen...</source>
        <translation>Open in separate &amp;window...</translation>
    </message>
    <message>
        <source>&amp;Handbuch (PDF) öffnen...</source>
        <translation>Open &amp;manual (PDF)...</translation>
    </message>
    <message>
        <source>N&amp;ach Update suchen...</source>
        <translation>Check for &amp;updates...</translation>
    </message>
    <message>
        <source>Update installieren...</source>
        <translation>Install update...</translation>
    </message>
    <message>
        <source>In&amp;fo über Vesk Tessaro</source>
        <translation>&amp;About Vesk Tessaro</translation>
    </message>
    <message>
        <source>Än&amp;derungsprotokoll...</source>
        <translation>&amp;Change log...</translation>
    </message>
    <message>
        <source>&amp;Verwendungsstatistik...</source>
        <translation>Usage &amp;statistics...</translation>
    </message>
    <message>
        <source>H&amp;inzufügen</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>&amp;Ordner</source>
        <translation>&amp;Folder</translation>
    </message>
    <message>
        <source>Fügt eine neue Ordner hinzu</source>
        <translation>Adds a new folder</translation>
    </message>
    <message>
        <source>&amp;Schalterlayout</source>
        <translation>&amp;Switch layout</translation>
    </message>
    <message>
        <source>Fügt eine neues Schalterlayout hinzu</source>
        <translation>Adds a new switch layout</translation>
    </message>
    <message>
        <source>&amp;MQTT Broker...</source>
        <translation>&amp;MQTT broker...</translation>
    </message>
    <message>
        <source>Fügt einen neuen MQTT Broker hinzu</source>
        <translation>Adds a new MQTT broker</translation>
    </message>
    <message>
        <source>M&amp;QTT Variable...</source>
        <translation>M&amp;QTT variable...</translation>
    </message>
    <message>
        <source>Fügt eine neue MQTT-Subscription Variable hinzu</source>
        <translation>Adds a new MQTT subscription variable</translation>
    </message>
    <message>
        <source>So&amp;und...</source>
        <translation>So&amp;und...</translation>
    </message>
    <message>
        <source>Fügt einen neuen Sound hinzu</source>
        <translation>Adds a new sound</translation>
    </message>
    <message>
        <source>&amp;Dokumentation...</source>
        <translation>&amp;Documentation...</translation>
    </message>
    <message>
        <source>Fügt einen neuen Dokumentation hinzu</source>
        <translation>Adds new documentation</translation>
    </message>
    <message>
        <source>&amp;Hintergrunddesign</source>
        <translation>&amp;Background design</translation>
    </message>
    <message>
        <source>Fügt ein neues Hintergrunddesign hinzu</source>
        <translation>Adds a new background design</translation>
    </message>
    <message>
        <source>&amp;Iconbibliothek</source>
        <translation>&amp;Icon library</translation>
    </message>
    <message>
        <source>Fügt eine neue Iconbibliothek hinzu</source>
        <translation>Adds a new icon library</translation>
    </message>
    <message>
        <source>Umbenennen</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Abspielen</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Spielt den Sound ab</source>
        <translation>Plays the sound</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>&amp;Große Symbole</source>
        <translation>&amp;Large icons</translation>
    </message>
    <message>
        <source>Zeigt die Designs &amp; Bibliotheken mit großen Symbolen an</source>
        <translation>Shows the designs &amp; libraries with large icons</translation>
    </message>
    <message>
        <source>&amp;Mittlere Symbole</source>
        <translation>&amp;Medium icons</translation>
    </message>
    <message>
        <source>Zeigt die Designs &amp; Bibliotheken mit mittleren Symbolen an</source>
        <translation>Shows the designs &amp; libraries with medium icons</translation>
    </message>
    <message>
        <source>&amp;Kleine Symbole &amp;&amp; Details</source>
        <translation>&amp;Small icons &amp;&amp; details</translation>
    </message>
    <message>
        <source>Zeigt die Designs &amp; Bibliotheken mit kleinen Symbolen und Zusatzinformationen an</source>
        <translation>Shows the designs &amp; libraries with small icons and additional information</translation>
    </message>
    <message>
        <source>Hintergrunddesigns</source>
        <translation>Background designs</translation>
    </message>
    <message>
        <source>Zeigt die Hintergrunddesigns an oder blendet diese aus</source>
        <translation>Shows or hides the background designs</translation>
    </message>
    <message>
        <source>Iconbibliotheken</source>
        <translation>Icon libraries</translation>
    </message>
    <message>
        <source>Zeigt die Iconbibliotheken an oder blendet diese aus</source>
        <translation>Shows or hides the icon libraries</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>Zeigt die Sounds an oder blendet diese aus</source>
        <translation>Shows or hides the sounds</translation>
    </message>
    <message>
        <source>Alle Bibliotheken anzeigen</source>
        <translation>Show all libraries</translation>
    </message>
    <message>
        <source>Zeigt alle Bibliotheken an und löscht den Suchfilter</source>
        <translation>Shows all libraries and clears the search filter</translation>
    </message>
    <message>
        <source>Wert manuell ändern</source>
        <translation>Change value manually</translation>
    </message>
    <message>
        <source>Überwachung löschen</source>
        <translation>Delete watch</translation>
    </message>
    <message>
        <source>Alle Überwachungen löschen</source>
        <translation>Delete all watches</translation>
    </message>
    <message>
        <source>Alles löschen</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>&amp;Projekt</source>
        <translation>&amp;Project</translation>
    </message>
    <message>
        <source>&amp;Bearbeiten</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Fenster</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Ansicht</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Projekt öffnen</source>
        <translation>Open project</translation>
    </message>
    <message>
        <source>Projekt speichern</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Variablenwert ändern</source>
        <translation>Change variable value</translation>
    </message>
    <message>
        <source>Neuer Wert:</source>
        <translation>New value:</translation>
    </message>
    <message>
        <source>Alle anzeigen</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Alle verbergen</source>
        <translation>Hide all</translation>
    </message>
    <message>
        <source>Suche</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Empfangener Wert</source>
        <translation>Received value</translation>
    </message>
    <message>
        <source>Geparst</source>
        <translation>Parsed</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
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
        <source>Ergebnistext</source>
        <translation>Result text</translation>
    </message>
    <message>
        <source>Änderungszeit</source>
        <translation>Changed at</translation>
    </message>
    <message>
        <source>Zeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>Aktion</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Zwischenablage</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>Variablenüberwachung</source>
        <translation>Variable watch</translation>
    </message>
    <message>
        <source>Ereignisse</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>Initialisiere Programmmodule...</source>
        <translation>Initializing program modules...</translation>
    </message>
    <message>
        <source>Initialisierung abgeschlossen</source>
        <translation>Initialization complete</translation>
    </message>
    <message>
        <source>Initialisiere Hilfesystem...</source>
        <translation>Initializing help system...</translation>
    </message>
    <message>
        <source>Initialisiere Formulare...</source>
        <translation>Initializing windows...</translation>
    </message>
    <message>
        <source>Initialisiere Vesk Bibliothek...</source>
        <translation>Initializing Vesk library...</translation>
    </message>
    <message>
        <source>Initialisiere Projekt...</source>
        <translation>Initializing project...</translation>
    </message>
    <message>
        <source>Initialisiere Vorschaugrafiken..</source>
        <translation>Initializing preview graphics..</translation>
    </message>
    <message>
        <source>Kritischer Fehler: Das globale Repository konnte nicht geladen werden!<byte value="xd"/>Programmdatei: %1<byte value="xd"/>Programmversion: %2<byte value="xd"/>Globales Repository: %3<byte value="xd"/>Kommandozeile: %4</source>
        <translation>Critical error: The global repository could not be loaded!<byte value="xd"/>Program file: %1<byte value="xd"/>Program version: %2<byte value="xd"/>Global repository: %3<byte value="xd"/>Command line: %4</translation>
    </message>
    <message>
        <source>Die Projektdatei konnte nicht geladen werden da der Zugriff auf das Netzwerk von Windows nach einem Update verweigert wird!<byte value="xd"/>Wir empfehlen Ihnen daher den Vesk Tessaro zu beenden und nochmals neu zu starten.</source>
        <translation>The project file could not be loaded because Windows denies access to the network after an update!<byte value="xd"/>We therefore recommend that you close Vesk Tessaro and start it again.</translation>
    </message>
    <message>
        <source>Seiten</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Raster anzeigen</source>
        <translation>Show grid</translation>
    </message>
    <message>
        <source>Am Raster fangen</source>
        <translation>Snap to grid</translation>
    </message>
    <message>
        <source>Text hinzufügen</source>
        <translation>Add text</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Eigene Bilder, Icons oder Animation hinzufügen</source>
        <translation>Add your own pictures, icons or animation</translation>
    </message>
    <message>
        <source>Animation/Grafik</source>
        <translation>Animation/Graphic</translation>
    </message>
    <message>
        <source>Text/Animation/Icon löschen</source>
        <translation>Delete text/animation/icon</translation>
    </message>
    <message>
        <source>Screenshot vom Vesk Schalter</source>
        <translation>Screenshot of the Vesk switch</translation>
    </message>
    <message>
        <source>Vorschaubild in Zwischanblage</source>
        <translation>Copy preview picture to clipboard</translation>
    </message>
    <message>
        <source>Nach links schieben</source>
        <translation>Move left</translation>
    </message>
    <message>
        <source>Nach rechts schieben</source>
        <translation>Move right</translation>
    </message>
    <message>
        <source>Nach oben schieben</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Nach unten schieben</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Volle Breite</source>
        <translation>Full width</translation>
    </message>
    <message>
        <source>Volle Höhe</source>
        <translation>Full height</translation>
    </message>
    <message>
        <source>Fügt die ausgewählten Elemente zu einer Gruppe zusammen</source>
        <translation>Groups the selected elements</translation>
    </message>
    <message>
        <source>Löst die ausgewählte Gruppe auf</source>
        <translation>Ungroups the selected group</translation>
    </message>
    <message>
        <source>Immer im Vordergrund</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>Ganz nach vorne</source>
        <translation>Bring to front</translation>
    </message>
    <message>
        <source>Nach vorne</source>
        <translation>Bring forward</translation>
    </message>
    <message>
        <source>Nach hinten</source>
        <translation>Send backward</translation>
    </message>
    <message>
        <source>Ganz nach hinten</source>
        <translation>Send to back</translation>
    </message>
    <message>
        <source>Linksbündig</source>
        <translation>Align left</translation>
    </message>
    <message>
        <source>Mitte</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Rechtsbündig</source>
        <translation>Align right</translation>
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
        <source>Seite hinzufügen</source>
        <translation>Add page</translation>
    </message>
    <message>
        <source>Seite löschen</source>
        <translation>Delete page</translation>
    </message>
    <message>
        <source>Seite nach oben verschieben</source>
        <translation>Move page up</translation>
    </message>
    <message>
        <source>Seite nach unten verschieben</source>
        <translation>Move page down</translation>
    </message>
    <message>
        <source>Vorschaugröße</source>
        <translation>Preview size</translation>
    </message>
    <message>
        <source>Größe X+</source>
        <translation>Size X+</translation>
    </message>
    <message>
        <source>Größe X-</source>
        <translation>Size X-</translation>
    </message>
    <message>
        <source>Größe Y+</source>
        <translation>Size Y+</translation>
    </message>
    <message>
        <source>Größe Y-</source>
        <translation>Size Y-</translation>
    </message>
    <message>
        <source>Voriges auswählen</source>
        <translation>Select previous</translation>
    </message>
    <message>
        <source>Nächstes auswählen</source>
        <translation>Select next</translation>
    </message>
    <message>
        <source>Alles auswählen</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Nichts auswählen</source>
        <translation>Select none</translation>
    </message>
    <message>
        <source>&amp;Animation/Grafik</source>
        <translation>&amp;Animation/Graphic</translation>
    </message>
    <message>
        <source>An dieser Position befindet sich bereits ein Icon! Wollen Sie das darunterliegende Icon entfernen?</source>
        <translation>There is already an icon at this position! Do you want to remove the icon underneath?</translation>
    </message>
    <message>
        <source>%s<byte value="xd"/>Bitte warten Sie bis der Vorgang abgeschlossen ist...</source>
        <translation>%s<byte value="xd"/>Please wait until the operation is complete...</translation>
    </message>
    <message>
        <source>Stattdessen ist ein neues, leeres Projekt geöffnet; die Datei bleibt unverändert und als letztes Projekt vermerkt.</source>
        <translation>A new, empty project is open instead; the file stays unchanged and is kept as the last project.</translation>
    </message>
    <message>
        <source>Ereignisliste</source>
        <translation>Event list</translation>
    </message>
    <message>
        <source>%1 ältere Einträge entfernt</source>
        <translation>%1 older entries removed</translation>
    </message>
    <message>
        <source>Stattdessen ist ein neues, leeres Projekt geöffnet; der Name bleibt als letztes Projekt vermerkt.</source>
        <translation>Instead, a new, empty project is open; the name stays noted as the last project.</translation>
    </message>
</context>
</TS>
