<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Fixes Bild</source>
        <translation>Static image</translation>
    </message>
    <message>
        <source>Startbild</source>
        <translation>Start image</translation>
    </message>
    <message>
        <source>Endbild</source>
        <translation>End image</translation>
    </message>
    <message>
        <source>Stoppbild</source>
        <translation>Stop image</translation>
    </message>
    <message>
        <source>Deaktiviertbild</source>
        <translation>Disabled image</translation>
    </message>
    <message>
        <source>Fehlerbild</source>
        <translation>Error image</translation>
    </message>
    <message>
        <source>Ungültigbild</source>
        <translation>Invalid image</translation>
    </message>
    <message>
        <source>Reserviert</source>
        <translation>Reserved</translation>
    </message>
    <message>
        <source>Nr.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Eigenschaften</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Letzte Aktualisierung</source>
        <translation>Last update</translation>
    </message>
    <message>
        <source>Sonderpause</source>
        <translation>Special pause</translation>
    </message>
    <message>
        <source>Horizontal spiegeln</source>
        <translation>Flip horizontally</translation>
    </message>
    <message>
        <source>Vertikal spiegeln</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>Drehen</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>Icontitel</source>
        <translation>Icon title</translation>
    </message>
    <message>
        <source>Zusatzinfo</source>
        <translation>Additional info</translation>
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
        <source>Hintergrunddesign</source>
        <translation>Background design</translation>
    </message>
    <message>
        <source>Neues Hintergrunddesign</source>
        <translation>New background design</translation>
    </message>
    <message>
        <source>Statische Zuordnung</source>
        <translation>Static assignment</translation>
    </message>
    <message>
        <source>Dynamische Zuordnung (Zuordnung erst im Switchdesign)</source>
        <translation>Dynamic assignment (assigned in the switch layout)</translation>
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
        <source>Langer Tastendruck</source>
        <translation>Long press</translation>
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
        <source>Direkten MQTT Befehl senden</source>
        <translation>Send direct MQTT command</translation>
    </message>
    <message>
        <source>Navigieren</source>
        <translation>Navigate</translation>
    </message>
    <message>
        <source>Sound abspielen</source>
        <translation>Play sound</translation>
    </message>
    <message>
        <source>Sound anhalten</source>
        <translation>Stop sound</translation>
    </message>
    <message>
        <source>Variable ändern</source>
        <translation>Change variable</translation>
    </message>
    <message>
        <source>Erste Seite</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>Letzte Seite</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>Nächste Seite</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>Vorige Seite</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Benutzerdefinierte Seite</source>
        <translation>Custom page</translation>
    </message>
    <message>
        <source>Auf Minimum setzen</source>
        <translation>Set to minimum</translation>
    </message>
    <message>
        <source>Auf Maximum setzen</source>
        <translation>Set to maximum</translation>
    </message>
    <message>
        <source>Wechsel zwischen Minimum &amp; Maximum</source>
        <translation>Toggle between minimum &amp; maximum</translation>
    </message>
    <message>
        <source>Wert verkleinern</source>
        <translation>Decrease value</translation>
    </message>
    <message>
        <source>Wert vergrößern</source>
        <translation>Increase value</translation>
    </message>
    <message>
        <source>Wert mit Überlauf verkleinern</source>
        <translation>Decrease value with wraparound</translation>
    </message>
    <message>
        <source>Wert mit Überlauf vergrößern</source>
        <translation>Increase value with wraparound</translation>
    </message>
    <message>
        <source>Wert setzen auf</source>
        <translation>Set value to</translation>
    </message>
    <message>
        <source>Nur aktuellen Wert versenden</source>
        <translation>Send current value only</translation>
    </message>
    <message>
        <source>Eine einzige große Kachel</source>
        <translation>One single large tile</translation>
    </message>
    <message>
        <source>Links und rechts je eine große Kachel</source>
        <translation>One large tile each on the left and right</translation>
    </message>
    <message>
        <source>Links eine große und rechts zwei kleine Kacheln</source>
        <translation>One large tile on the left and two small tiles on the right</translation>
    </message>
    <message>
        <source>Links zwei kleine und rechts eine große Kachel</source>
        <translation>Two small tiles on the left and one large tile on the right</translation>
    </message>
    <message>
        <source>Oben und unten je eine große Kachel</source>
        <translation>One large tile each at the top and bottom</translation>
    </message>
    <message>
        <source>Oben eine große und unten zwei kleine Kacheln</source>
        <translation>One large tile at the top and two small tiles at the bottom</translation>
    </message>
    <message>
        <source>Oben zwei kleine und unten eine große Kachel</source>
        <translation>Two small tiles at the top and one large tile at the bottom</translation>
    </message>
    <message>
        <source>Vier kleine Kacheln</source>
        <translation>Four small tiles</translation>
    </message>
    <message>
        <source>Bildschirmschoner</source>
        <translation>Screen saver</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Oben</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Mitte</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Unten</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Mitte (klein)</source>
        <translation>Center (small)</translation>
    </message>
    <message>
        <source>Einfach</source>
        <translation>Simple</translation>
    </message>
    <message>
        <source>Wetter</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>Uhrzeit &amp; Datum</source>
        <translation>Time &amp; date</translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Licht</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Beschattung</source>
        <translation>Shading</translation>
    </message>
    <message>
        <source>Klima</source>
        <translation>Climate</translation>
    </message>
    <message>
        <source>Türen &amp; Fenster</source>
        <translation>Doors &amp; windows</translation>
    </message>
    <message>
        <source>Multimedia</source>
        <translation>Multimedia</translation>
    </message>
    <message>
        <source>Szenen</source>
        <translation>Scenes</translation>
    </message>
    <message>
        <source>Energie</source>
        <translation>Energy</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Sonstiges</source>
        <translation>Miscellaneous</translation>
    </message>
    <message>
        <source>Textinfo</source>
        <translation>Text info</translation>
    </message>
    <message>
        <source>Standardleuchte</source>
        <translation>Standard light</translation>
    </message>
    <message>
        <source>Stiegenleuchte</source>
        <translation>Stair light</translation>
    </message>
    <message>
        <source>Wandleuchte horizontal (modern)</source>
        <translation>Wall light horizontal (modern)</translation>
    </message>
    <message>
        <source>Wandleuchte vertikal (modern)</source>
        <translation>Wall light vertical (modern)</translation>
    </message>
    <message>
        <source>Wandleuchte (klassisch)</source>
        <translation>Wall light (classic)</translation>
    </message>
    <message>
        <source>Wandleuchte (retro)</source>
        <translation>Wall light (retro)</translation>
    </message>
    <message>
        <source>Außenleuchte (modern)</source>
        <translation>Outdoor light (modern)</translation>
    </message>
    <message>
        <source>Außenleuchte (klassisch)</source>
        <translation>Outdoor light (classic)</translation>
    </message>
    <message>
        <source>Effektleuchte</source>
        <translation>Effect light</translation>
    </message>
    <message>
        <source>Hängeleuchte (modern)</source>
        <translation>Pendant light (modern)</translation>
    </message>
    <message>
        <source>Hängeleuchte (klassisch)</source>
        <translation>Pendant light (classic)</translation>
    </message>
    <message>
        <source>Hängeleuchte (retro)</source>
        <translation>Pendant light (retro)</translation>
    </message>
    <message>
        <source>Deckenleuchte (modern)</source>
        <translation>Ceiling light (modern)</translation>
    </message>
    <message>
        <source>Deckenleuchte (klassisch)</source>
        <translation>Ceiling light (classic)</translation>
    </message>
    <message>
        <source>Deckenleuchte (retro)</source>
        <translation>Ceiling light (retro)</translation>
    </message>
    <message>
        <source>Dimmer (modern)</source>
        <translation>Dimmer (modern)</translation>
    </message>
    <message>
        <source>Dimmer (klassisch)</source>
        <translation>Dimmer (classic)</translation>
    </message>
    <message>
        <source>RGB (modern)</source>
        <translation>RGB (modern)</translation>
    </message>
    <message>
        <source>RGB (klassisch)</source>
        <translation>RGB (classic)</translation>
    </message>
    <message>
        <source>Neonleuchte</source>
        <translation>Neon light</translation>
    </message>
    <message>
        <source>Stehleuchte</source>
        <translation>Floor lamp</translation>
    </message>
    <message>
        <source>Tischleuchte</source>
        <translation>Table lamp</translation>
    </message>
    <message>
        <source>Raffstore</source>
        <translation>Venetian blind</translation>
    </message>
    <message>
        <source>Rollladen</source>
        <translation>Roller shutter</translation>
    </message>
    <message>
        <source>Vorhang</source>
        <translation>Curtain</translation>
    </message>
    <message>
        <source>Markise</source>
        <translation>Awning</translation>
    </message>
    <message>
        <source>Lamellenwinkel</source>
        <translation>Slat angle</translation>
    </message>
    <message>
        <source>Intelligentes Glas</source>
        <translation>Smart glass</translation>
    </message>
    <message>
        <source>Heizen (modern)</source>
        <translation>Heating (modern)</translation>
    </message>
    <message>
        <source>Heizen (klassisch)</source>
        <translation>Heating (classic)</translation>
    </message>
    <message>
        <source>Heizen (retro)</source>
        <translation>Heating (retro)</translation>
    </message>
    <message>
        <source>Kühlen</source>
        <translation>Cooling</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Lüftung (modern)</source>
        <translation>Ventilation (modern)</translation>
    </message>
    <message>
        <source>Lüftung (klassisch)</source>
        <translation>Ventilation (classic)</translation>
    </message>
    <message>
        <source>Kamin/Ofen</source>
        <translation>Fireplace/stove</translation>
    </message>
    <message>
        <source>Fenster</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Dachfenster</source>
        <translation>Skylight</translation>
    </message>
    <message>
        <source>Schiebetüre</source>
        <translation>Sliding door</translation>
    </message>
    <message>
        <source>Türe</source>
        <translation>Door</translation>
    </message>
    <message>
        <source>Tor</source>
        <translation>Gate</translation>
    </message>
    <message>
        <source>Garage</source>
        <translation>Garage</translation>
    </message>
    <message>
        <source>Öffner</source>
        <translation>Opener</translation>
    </message>
    <message>
        <source>Glocke</source>
        <translation>Bell</translation>
    </message>
    <message>
        <source>Schloss</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>Türsensor</source>
        <translation>Door sensor</translation>
    </message>
    <message>
        <source>Fenstersensor</source>
        <translation>Window sensor</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Beamer</source>
        <translation>Projector</translation>
    </message>
    <message>
        <source>Kamera (modern)</source>
        <translation>Camera (modern)</translation>
    </message>
    <message>
        <source>Kamera (klassisch)</source>
        <translation>Camera (classic)</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play &amp; Pause</source>
        <translation>Play &amp; pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Voriges</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Nächstes</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Lautstärke</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Stumm</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Spa</source>
        <translation>Spa</translation>
    </message>
    <message>
        <source>Romantisch</source>
        <translation>Romantic</translation>
    </message>
    <message>
        <source>Konferenz</source>
        <translation>Conference</translation>
    </message>
    <message>
        <source>Arbeit</source>
        <translation>Work</translation>
    </message>
    <message>
        <source>Tag &amp; Nacht</source>
        <translation>Day &amp; night</translation>
    </message>
    <message>
        <source>Automatisch &amp; Manuell</source>
        <translation>Automatic &amp; manual</translation>
    </message>
    <message>
        <source>Ein &amp; Aus</source>
        <translation>On &amp; off</translation>
    </message>
    <message>
        <source>Haus/Wohnung betreten &amp; verlassen</source>
        <translation>Enter &amp; leave house/apartment</translation>
    </message>
    <message>
        <source>Haus/Wohnung anwesend/abwesend</source>
        <translation>House/apartment home/away</translation>
    </message>
    <message>
        <source>Wärmepumpe</source>
        <translation>Heat pump</translation>
    </message>
    <message>
        <source>Elektrofahrzeug</source>
        <translation>Electric vehicle</translation>
    </message>
    <message>
        <source>Haus</source>
        <translation>House</translation>
    </message>
    <message>
        <source>Netz</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Solarmodul</source>
        <translation>Solar panel</translation>
    </message>
    <message>
        <source>Batterie</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>Ladestation</source>
        <translation>Charging station</translation>
    </message>
    <message>
        <source>Heizstab</source>
        <translation>Heating rod</translation>
    </message>
    <message>
        <source>Smart-Meter</source>
        <translation>Smart meter</translation>
    </message>
    <message>
        <source>Wettersymbole</source>
        <translation>Weather symbols</translation>
    </message>
    <message>
        <source>Windgeschwindigkeit</source>
        <translation>Wind speed</translation>
    </message>
    <message>
        <source>Windrichtung</source>
        <translation>Wind direction</translation>
    </message>
    <message>
        <source>Wetterstation</source>
        <translation>Weather station</translation>
    </message>
    <message>
        <source>Pfeil links (groß &amp; klassisch)</source>
        <translation>Arrow left (large &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil rechts (groß &amp; klassisch)</source>
        <translation>Arrow right (large &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil auf (groß &amp; klassisch)</source>
        <translation>Arrow up (large &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil ab (groß &amp; klassisch)</source>
        <translation>Arrow down (large &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil links (klein &amp; klassisch)</source>
        <translation>Arrow left (small &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil rechts (klein &amp; klassisch)</source>
        <translation>Arrow right (small &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil auf (klein &amp; klassisch)</source>
        <translation>Arrow up (small &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil ab (klein &amp; klassisch)</source>
        <translation>Arrow down (small &amp; classic)</translation>
    </message>
    <message>
        <source>Pfeil links (modern)</source>
        <translation>Arrow left (modern)</translation>
    </message>
    <message>
        <source>Pfeil rechts (modern)</source>
        <translation>Arrow right (modern)</translation>
    </message>
    <message>
        <source>Pfeil auf (modern)</source>
        <translation>Arrow up (modern)</translation>
    </message>
    <message>
        <source>Pfeil ab (modern)</source>
        <translation>Arrow down (modern)</translation>
    </message>
    <message>
        <source>Pfeil links (retro)</source>
        <translation>Arrow left (retro)</translation>
    </message>
    <message>
        <source>Pfeil rechts (retro)</source>
        <translation>Arrow right (retro)</translation>
    </message>
    <message>
        <source>Pfeil auf (retro)</source>
        <translation>Arrow up (retro)</translation>
    </message>
    <message>
        <source>Pfeil ab (retro)</source>
        <translation>Arrow down (retro)</translation>
    </message>
    <message>
        <source>Pfeil links (animiert)</source>
        <translation>Arrow left (animated)</translation>
    </message>
    <message>
        <source>Pfeil rechts (animiert)</source>
        <translation>Arrow right (animated)</translation>
    </message>
    <message>
        <source>Pfeil auf (animiert)</source>
        <translation>Arrow up (animated)</translation>
    </message>
    <message>
        <source>Pfeil ab (animiert)</source>
        <translation>Arrow down (animated)</translation>
    </message>
    <message>
        <source>Zurück links</source>
        <translation>Back left</translation>
    </message>
    <message>
        <source>Zurück rechts</source>
        <translation>Back right</translation>
    </message>
    <message>
        <source>Zurück oben</source>
        <translation>Back top</translation>
    </message>
    <message>
        <source>Zurück unten</source>
        <translation>Back bottom</translation>
    </message>
    <message>
        <source>Plus (+)</source>
        <translation>Plus (+)</translation>
    </message>
    <message>
        <source>Minus (-)</source>
        <translation>Minus (-)</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Barometer (horizontal)</source>
        <translation>Barometer (horizontal)</translation>
    </message>
    <message>
        <source>Barometer (vertikal)</source>
        <translation>Barometer (vertical)</translation>
    </message>
    <message>
        <source>Barometer (gebogen)</source>
        <translation>Barometer (curved)</translation>
    </message>
    <message>
        <source>Stecker (modern)</source>
        <translation>Plug (modern)</translation>
    </message>
    <message>
        <source>Stecker (klassisch)</source>
        <translation>Plug (classic)</translation>
    </message>
    <message>
        <source>Steckdose (modern)</source>
        <translation>Outlet (modern)</translation>
    </message>
    <message>
        <source>Steckdose (klassisch)</source>
        <translation>Outlet (classic)</translation>
    </message>
    <message>
        <source>Wasserkocher</source>
        <translation>Kettle</translation>
    </message>
    <message>
        <source>Kaffee</source>
        <translation>Coffee</translation>
    </message>
    <message>
        <source>Schwimmbecken</source>
        <translation>Swimming pool</translation>
    </message>
    <message>
        <source>Pumpe</source>
        <translation>Pump</translation>
    </message>
    <message>
        <source>Zisterne</source>
        <translation>Cistern</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>Feuchtigkeitssensor</source>
        <translation>Humidity sensor</translation>
    </message>
    <message>
        <source>Temperatursensor</source>
        <translation>Temperature sensor</translation>
    </message>
    <message>
        <source>Badewanne</source>
        <translation>Bathtub</translation>
    </message>
    <message>
        <source>Garderobe</source>
        <translation>Wardrobe</translation>
    </message>
    <message>
        <source>Waschmaschine</source>
        <translation>Washing machine</translation>
    </message>
    <message>
        <source>Trockner</source>
        <translation>Dryer</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Timer</translation>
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
        <source>Alle Grafikdateien (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|Graphics Interchange Format (*.gif)|*.gif|JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg|Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp</source>
        <translation>All image files (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|Graphics Interchange Format (*.gif)|*.gif|JPEG image file (*.jpg)|*.jpg|JPEG image file (*.jpeg)|*.jpeg|Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp</translation>
    </message>
    <message>
        <source>Unbekannt</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Intransparent</source>
        <translation>Opaque</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>Alphablending</source>
        <translation>Alpha blending</translation>
    </message>
    <message>
        <source>Bild nicht gefunden!</source>
        <translation>Image not found!</translation>
    </message>
    <message>
        <source>Es konnte kein einziges Bild aktualisiert werden!</source>
        <translation>Not a single image could be updated!</translation>
    </message>
    <message>
        <source>Von den insgesamt %1 Bildern konnten %2 Bilder NICHT aktualisiert werden!</source>
        <translation>Of the %1 images in total, %2 images could NOT be updated!</translation>
    </message>
    <message>
        <source>Die Datei %1 enthält ein animiertes GIF mit mehreren Bildern. Wollen Sie alle einzelnen Bilder importieren?</source>
        <translation>The file %1 contains an animated GIF with several images. Do you want to import all single images?</translation>
    </message>
    <message>
        <source>Taste</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>(Keine)</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>Deaktiviert</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>&quot;%1&quot; an &quot;%2&quot; senden (Broker %3)</source>
        <translation>Send &quot;%1&quot; to &quot;%2&quot; (broker %3)</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Var ???</source>
        <translation>Var ???</translation>
    </message>
    <message>
        <source>Fehler beim Aktualisieren!</source>
        <translation>Error while updating!</translation>
    </message>
    <message>
        <source>Neue Dokumentation</source>
        <translation>New documentation</translation>
    </message>
    <message>
        <source>Einfache Animation</source>
        <translation>Simple animation</translation>
    </message>
    <message>
        <source>Linear (symmetrische Aufteilung)</source>
        <translation>Linear (symmetric division)</translation>
    </message>
    <message>
        <source>Linear (asymmetrische Aufteilung)</source>
        <translation>Linear (asymmetric division)</translation>
    </message>
    <message>
        <source>Linear (Kreiswinkel)</source>
        <translation>Linear (circle angle)</translation>
    </message>
    <message>
        <source>Rotierend</source>
        <translation>Rotating</translation>
    </message>
    <message>
        <source>Wiederholend aufsteigend</source>
        <translation>Repeating ascending</translation>
    </message>
    <message>
        <source>Wiederholend absteigend</source>
        <translation>Repeating descending</translation>
    </message>
    <message>
        <source>Auf- und Absteigend</source>
        <translation>Ascending and descending</translation>
    </message>
    <message>
        <source>Einmalig aufsteigend ohne Stoppbild</source>
        <translation>Once ascending without stop image</translation>
    </message>
    <message>
        <source>Einmalig absteigend ohne Stoppbild</source>
        <translation>Once descending without stop image</translation>
    </message>
    <message>
        <source>Einmalig aufsteigend mit anschließendem Stoppbild</source>
        <translation>Once ascending followed by the stop image</translation>
    </message>
    <message>
        <source>Einmalig absteigend mit anschließendem Stoppbild</source>
        <translation>Once descending followed by the stop image</translation>
    </message>
    <message>
        <source>Warnung: Die Animation enthält keine Bilder!</source>
        <translation>Warning: The animation contains no images!</translation>
    </message>
    <message>
        <source>Warning: Der Animationsstil sollte von %1 auf %2 geändert werden!</source>
        <translation>Warning: The animation style should be changed from %1 to %2!</translation>
    </message>
    <message>
        <source>Grafik/Animation</source>
        <translation>Graphic/animation</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>LED</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>Es wurden keine Bilder gefunden!</source>
        <translation>No images were found!</translation>
    </message>
    <message>
        <source>Es wurden %1 Bilder gefunden.<byte value="xd"/>Wollen Sie alle Bilder aus dem Dateisystem neu laden?</source>
        <translation>%1 images were found.<byte value="xd"/>Do you want to reload all images from the file system?</translation>
    </message>
    <message>
        <source>%1% abgeschlossen, aktualisiere Bild %2 von %3.</source>
        <translation>%1% done, updating image %2 of %3.</translation>
    </message>
    <message>
        <source>Alle %1 Bilder wurden efoglreich aktualisiert.</source>
        <translation>All %1 images were updated successfully.</translation>
    </message>
    <message>
        <source>%1. Seite</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>Alle Sounddateien (*.wav;*.mp3)|*.wav;*.mp3|WAV Audiodateien (*.wav)|*.wav|MP3 Audiodateien (*.mp3)|*.mp3</source>
        <translation>All sound files (*.wav;*.mp3)|*.wav;*.mp3|WAV audio files (*.wav)|*.wav|MP3 audio files (*.mp3)|*.mp3</translation>
    </message>
    <message>
        <source>Türklingel</source>
        <translation>Doorbell</translation>
    </message>
    <message>
        <source>Tastendruck</source>
        <translation>Key click</translation>
    </message>
    <message>
        <source>Benachrichtigung</source>
        <translation>Notification</translation>
    </message>
    <message>
        <source>Dateiname: %1<byte value="xd"/>Samplingrate: %2Hz<byte value="xd"/>Dauer: %3s<byte value="xd"/>Zuletzt aktualisiert: %4</source>
        <translation>File name: %1<byte value="xd"/>Sample rate: %2Hz<byte value="xd"/>Duration: %3s<byte value="xd"/>Last updated: %4</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Neuer Sound</source>
        <translation>New sound</translation>
    </message>
    <message>
        <source>An dieser Position befindet sich bereits ein Icon! Wollen Sie dieses Icon durch das neue Icon ersetzen?</source>
        <translation>There is already an icon at this position! Do you want to replace this icon with the new icon?</translation>
    </message>
    <message>
        <source>Schalterlayout</source>
        <translation>Switch layout</translation>
    </message>
    <message>
        <source>Neues Schalterlayout</source>
        <translation>New switch layout</translation>
    </message>
    <message>
        <source>Iconbibliothek</source>
        <translation>Icon library</translation>
    </message>
    <message>
        <source>Neues Iconbibliothek</source>
        <translation>New icon library</translation>
    </message>
</context>
</TS>
