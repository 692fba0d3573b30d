<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Variablenwert</source>
        <translation>Variable value</translation>
    </message>
    <message>
        <source>Variablenbeschreibung</source>
        <translation>Variable description</translation>
    </message>
    <message>
        <source>Seitenname</source>
        <translation>Page name</translation>
    </message>
    <message>
        <source>Fixer Text</source>
        <translation>Static text</translation>
    </message>
    <message>
        <source>Fixes Bild</source>
        <translation>Static image</translation>
    </message>
    <message>
        <source>Fixer Zustand</source>
        <translation>Static state</translation>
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
        <source>(Standard)</source>
        <translation>(Default)</translation>
    </message>
    <message>
        <source>Unbekannt</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Klar</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Leicht bewölkt</source>
        <translation>Partly cloudy</translation>
    </message>
    <message>
        <source>Bewölkt</source>
        <translation>Cloudy</translation>
    </message>
    <message>
        <source>Stark bewölkt</source>
        <translation>Overcast</translation>
    </message>
    <message>
        <source>Schauer</source>
        <translation>Showers</translation>
    </message>
    <message>
        <source>Regen</source>
        <translation>Rain</translation>
    </message>
    <message>
        <source>Gewitter</source>
        <translation>Thunderstorm</translation>
    </message>
    <message>
        <source>Schnee</source>
        <translation>Snow</translation>
    </message>
    <message>
        <source>Nebel</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>Stille</source>
        <translation>Calm</translation>
    </message>
    <message>
        <source>Leiser Zug</source>
        <translation>Light air</translation>
    </message>
    <message>
        <source>Leichte Brise</source>
        <translation>Light breeze</translation>
    </message>
    <message>
        <source>Schwache Brise</source>
        <translation>Gentle breeze</translation>
    </message>
    <message>
        <source>Mäßige Brise</source>
        <translation>Moderate breeze</translation>
    </message>
    <message>
        <source>Frische Brise</source>
        <translation>Fresh breeze</translation>
    </message>
    <message>
        <source>Starker Wind</source>
        <translation>Strong breeze</translation>
    </message>
    <message>
        <source>Steifer Wind</source>
        <translation>Near gale</translation>
    </message>
    <message>
        <source>Stürm. Wind</source>
        <translation>Gale</translation>
    </message>
    <message>
        <source>Sturm</source>
        <translation>Strong gale</translation>
    </message>
    <message>
        <source>Schwerer Sturm</source>
        <translation>Storm</translation>
    </message>
    <message>
        <source>Orkanart.Sturm</source>
        <translation>Violent storm</translation>
    </message>
    <message>
        <source>Orkan</source>
        <translation>Hurricane</translation>
    </message>
    <message>
        <source>noch nie geändert</source>
        <translation>never changed</translation>
    </message>
    <message>
        <source>gerade eben geändert</source>
        <translation>changed just now</translation>
    </message>
    <message>
        <source>vor %1 Sekunden geändert</source>
        <translation>changed %1 seconds ago</translation>
    </message>
    <message>
        <source>vor 1 Minute geändert</source>
        <translation>changed 1 minute ago</translation>
    </message>
    <message>
        <source>vor %1 Minuten geändert</source>
        <translation>changed %1 minutes ago</translation>
    </message>
    <message>
        <source>vor 1 Stunde geändert</source>
        <translation>changed 1 hour ago</translation>
    </message>
    <message>
        <source>vor %1 Stunden geändert</source>
        <translation>changed %1 hours ago</translation>
    </message>
    <message>
        <source>am %1 geändert</source>
        <translation>changed on %1</translation>
    </message>
    <message>
        <source>vor 1 Tag geändert</source>
        <translation>changed 1 day ago</translation>
    </message>
    <message>
        <source>vor %1 Tagen geändert</source>
        <translation>changed %1 days ago</translation>
    </message>
    <message>
        <source>Neue Verbindung</source>
        <translation>New connection</translation>
    </message>
    <message>
        <source>Verbindungsfehler!</source>
        <translation>Connection error!</translation>
    </message>
    <message>
        <source>Verbindung erfolgreich hergestellt.</source>
        <translation>Connection established successfully.</translation>
    </message>
    <message>
        <source>Verbindung ordnungsgemäß geschlossen.</source>
        <translation>Connection closed properly.</translation>
    </message>
    <message>
        <source>Verbindung unterbrochen und beendet.</source>
        <translation>Connection interrupted and ended.</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>Neue Variable</source>
        <translation>New variable</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Stunde</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>Sekunde</source>
        <translation>Second</translation>
    </message>
    <message>
        <source>IP-Adresse</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Subnetzmaske</source>
        <translation>Subnet mask</translation>
    </message>
    <message>
        <source>Standardgateway</source>
        <translation>Default gateway</translation>
    </message>
    <message>
        <source>MAC-Adresse</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>Firmwareversion</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Helligkeitssensor</source>
        <translation>Brightness sensor</translation>
    </message>
    <message>
        <source>Annäherungssensor</source>
        <translation>Proximity sensor</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Feuchtigkeit</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>CO2</source>
        <translation>CO2</translation>
    </message>
    <message>
        <source>IN2</source>
        <translation>IN2</translation>
    </message>
    <message>
        <source>Bewegungsmelder</source>
        <translation>Motion detector</translation>
    </message>
    <message>
        <source>(Keine)</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>Systemvariable</source>
        <translation>System variable</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Gültig</source>
        <translation>Valid</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Deaktiviert</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Ungültig</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <source>Ausgeblendet</source>
        <translation>Hidden</translation>
    </message>
    <message>
        <source>Direkt</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>JSON (automatische Auswahlliste)</source>
        <translation>JSON (automatic selection list)</translation>
    </message>
    <message>
        <source>JSON (manuelle Direkteingabe)</source>
        <translation>JSON (manual direct input)</translation>
    </message>
    <message>
        <source>Text ist gleich</source>
        <translation>Text equals</translation>
    </message>
    <message>
        <source>Text ist nicht gleich</source>
        <translation>Text does not equal</translation>
    </message>
    <message>
        <source>Zahlenwert ist kleiner</source>
        <translation>Number is less than</translation>
    </message>
    <message>
        <source>Zahlenwert ist kleiner gleich</source>
        <translation>Number is less than or equal to</translation>
    </message>
    <message>
        <source>Zahlenwert ist größer</source>
        <translation>Number is greater than</translation>
    </message>
    <message>
        <source>Zahlenwert ist größer gleich</source>
        <translation>Number is greater than or equal to</translation>
    </message>
    <message>
        <source>Text ist leer</source>
        <translation>Text is empty</translation>
    </message>
    <message>
        <source>Text ist nicht leer</source>
        <translation>Text is not empty</translation>
    </message>
    <message>
        <source>Text enthält</source>
        <translation>Text contains</translation>
    </message>
    <message>
        <source>Text enthält nicht</source>
        <translation>Text does not contain</translation>
    </message>
    <message>
        <source>Text beginnt mit</source>
        <translation>Text starts with</translation>
    </message>
    <message>
        <source>Text beginnt nicht mit</source>
        <translation>Text does not start with</translation>
    </message>
    <message>
        <source>ansonsten</source>
        <translation>otherwise</translation>
    </message>
    <message>
        <source>Tag - Klar</source>
        <translation>Day - Clear</translation>
    </message>
    <message>
        <source>Nacht - Klar</source>
        <translation>Night - Clear</translation>
    </message>
    <message>
        <source>Tag - Leicht bewölkt</source>
        <translation>Day - Partly cloudy</translation>
    </message>
    <message>
        <source>Nacht - Leicht bewölkt</source>
        <translation>Night - Partly cloudy</translation>
    </message>
    <message>
        <source>Tag - Bewölkt</source>
        <translation>Day - Cloudy</translation>
    </message>
    <message>
        <source>Nacht - Bewölkt</source>
        <translation>Night - Cloudy</translation>
    </message>
    <message>
        <source>Tag - Stark bewölkt</source>
        <translation>Day - Overcast</translation>
    </message>
    <message>
        <source>Nacht - Stark bewölkt</source>
        <translation>Night - Overcast</translation>
    </message>
    <message>
        <source>Tag - Schauer</source>
        <translation>Day - Showers</translation>
    </message>
    <message>
        <source>Nacht - Schauer</source>
        <translation>Night - Showers</translation>
    </message>
    <message>
        <source>Tag - Regen</source>
        <translation>Day - Rain</translation>
    </message>
    <message>
        <source>Nacht - Regen</source>
        <translation>Night - Rain</translation>
    </message>
    <message>
        <source>Tag - Gewitter</source>
        <translation>Day - Thunderstorm</translation>
    </message>
    <message>
        <source>Nacht - Gewitter</source>
        <translation>Night - Thunderstorm</translation>
    </message>
    <message>
        <source>Tag - Schnee</source>
        <translation>Day - Snow</translation>
    </message>
    <message>
        <source>Nacht - Schnee</source>
        <translation>Night - Snow</translation>
    </message>
    <message>
        <source>Tag - Nebel</source>
        <translation>Day - Fog</translation>
    </message>
    <message>
        <source>Nacht - Nebel</source>
        <translation>Night - Fog</translation>
    </message>
    <message>
        <source>Digital</source>
        <translation>Digital</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Datum/Zeit (ISO-8601)</source>
        <translation>Date/time (ISO 8601)</translation>
    </message>
    <message>
        <source>Wetter</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>m/s in km/h</source>
        <translation>m/s to km/h</translation>
    </message>
    <message>
        <source>km/h in m/s</source>
        <translation>km/h to m/s</translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Prozent (0-100)</source>
        <translation>Percent (0-100)</translation>
    </message>
    <message>
        <source>Promille (0-1000)</source>
        <translation>Per mille (0-1000)</translation>
    </message>
    <message>
        <source>Innentemperatur (°C)</source>
        <translation>Indoor temperature (°C)</translation>
    </message>
    <message>
        <source>Außentemperatur (°C)</source>
        <translation>Outdoor temperature (°C)</translation>
    </message>
    <message>
        <source>Windgeschwindigkeit (Knoten)</source>
        <translation>Wind speed (knots)</translation>
    </message>
    <message>
        <source>Windgeschwindigkeit (m/s)</source>
        <translation>Wind speed (m/s)</translation>
    </message>
    <message>
        <source>Windgeschwindigkeit (km/h)</source>
        <translation>Wind speed (km/h)</translation>
    </message>
    <message>
        <source>Windrichtung (Grad)</source>
        <translation>Wind direction (degrees)</translation>
    </message>
    <message>
        <source>Wert nicht begrenzen</source>
        <translation>Do not limit value</translation>
    </message>
    <message>
        <source>Wert begrenzen</source>
        <translation>Limit value</translation>
    </message>
    <message>
        <source>Status Deaktiviert</source>
        <translation>State disabled</translation>
    </message>
    <message>
        <source>Status Fehler</source>
        <translation>State error</translation>
    </message>
    <message>
        <source>Status Ungültig</source>
        <translation>State invalid</translation>
    </message>
    <message>
        <source>Status Ausgeblendet</source>
        <translation>State hidden</translation>
    </message>
    <message>
        <source>Automatisch (abhängig vom Vorzeichen)</source>
        <translation>Automatic (depending on the sign)</translation>
    </message>
    <message>
        <source>Benutzerdefiniert (abhängig vom Vorzeichen)</source>
        <translation>Custom (depending on the sign)</translation>
    </message>
    <message>
        <source>Rot</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Weiß</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Protokollversion vom Broker nicht unterstützt</source>
        <translation>Protocol version not supported by the broker</translation>
    </message>
    <message>
        <source>Client-ID vom Broker abgelehnt</source>
        <translation>Client ID rejected by the broker</translation>
    </message>
    <message>
        <source>MQTT-Dienst des Brokers nicht verfügbar</source>
        <translation>The broker&apos;s MQTT service is unavailable</translation>
    </message>
    <message>
        <source>Benutzername oder Passwort ungültig</source>
        <translation>User name or password invalid</translation>
    </message>
    <message>
        <source>Anmeldung abgelehnt: nicht berechtigt</source>
        <translation>Login refused: not authorised</translation>
    </message>
    <message>
        <source>Anmeldung vom Broker abgelehnt (Code %1)</source>
        <translation>Login refused by the broker (code %1)</translation>
    </message>
    <message>
        <source>Verbindung abgelehnt</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>Zeitüberschreitung beim Verbinden</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>Verbindung vom Broker zurückgesetzt</source>
        <translation>Connection reset by the broker</translation>
    </message>
    <message>
        <source>Verbindung abgebrochen</source>
        <translation>Connection aborted</translation>
    </message>
    <message>
        <source>Broker nicht erreichbar</source>
        <translation>Broker unreachable</translation>
    </message>
    <message>
        <source>Adresse „%1“ nicht gefunden</source>
        <translation>Address “%1” not found</translation>
    </message>
    <message>
        <source>Adresse „%1“ konnte nicht aufgelöst werden</source>
        <translation>Address “%1” could not be resolved</translation>
    </message>
    <message>
        <source>Netzwerkfehler %1</source>
        <translation>Network error %1</translation>
    </message>
    <message>
        <source>Verbindungsaufbau fehlgeschlagen</source>
        <translation>Connection could not be started</translation>
    </message>
    <message>
        <source>Der Broker liest nicht: mehr als %1 Bytes warten auf den Versand</source>
        <translation>The broker does not read: more than %1 bytes wait to be sent</translation>
    </message>
    <message>
        <source>Verbindung vom Broker vor der Anmeldung beendet</source>
        <translation>The broker ended the connection before the login was answered</translation>
    </message>
    <message>
        <source>Nicht zugestellt!</source>
        <translation>Not delivered!</translation>
    </message>
    <message>
        <source>%1 weitere</source>
        <translation>%1 more</translation>
    </message>
    <message>
        <source>Neue Sitzung (Clean Session): %1 unbestätigte Nachrichten aufgegeben; Themen: %2</source>
        <translation>New session (clean session): %1 unacknowledged messages given up; topics: %2</translation>
    </message>
    <message>
        <source>„%1“ nicht gesendet: keine Verbindung zum Broker</source>
        <translation>“%1” not sent: no connection to the broker</translation>
    </message>
    <message>
        <source>„%1“ abgelehnt: %2 Nachrichten warten bereits auf den Versand</source>
        <translation>“%1” refused: %2 messages are already waiting to be sent</translation>
    </message>
    <message>
        <source>„%1“ abgelehnt: mehr als %2 Bytes würden auf den Versand warten</source>
        <translation>“%1” refused: more than %2 bytes would be waiting to be sent</translation>
    </message>
    <message>
        <source>nach %1 Versuchen keine Bestätigung vom Broker</source>
        <translation>no acknowledgement from the broker after %1 attempts</translation>
    </message>
    <message>
        <source>„%1“ aufgegeben: %2</source>
        <translation>“%1” given up: %2</translation>
    </message>
    <message>
        <source>Abonnieren von „%1“ aufgegeben: %2</source>
        <translation>Subscribing to “%1” given up: %2</translation>
    </message>
    <message>
        <source>Abbestellen von „%1“ aufgegeben: %2</source>
        <translation>Unsubscribing from “%1” given up: %2</translation>
    </message>
    <message>
        <source>Unbestätigte Nachrichten: %1, bis zu %2 von %3 Versuchen; Themen: %4</source>
        <translation>Unacknowledged messages: %1, up to %2 of %3 attempts; topics: %4</translation>
    </message>
    <message>
        <source>%1, noch ohne PUBREC</source>
        <translation>%1, no PUBREC yet</translation>
    </message>
    <message>
        <source>Protokollfehler des Brokers: %1 für Paket %2 (%3)</source>
        <translation>Protocol error of the broker: %1 for packet %2 (%3)</translation>
    </message>
    <message>
        <source>„%1“ nicht gesendet: Anmeldung beim Broker abgelehnt (%2)</source>
        <translation>“%1” not sent: login refused by the broker (%2)</translation>
    </message>
    <message>
        <source>Keine Antwort vom Broker (Keep-Alive %1 s)</source>
        <translation>No answer from the broker (keep-alive %1 s)</translation>
    </message>
    <message>
        <source>Wartende Nachrichten: %1, noch nicht gesendet; Themen: %2</source>
        <translation>Waiting messages: %1, not sent yet; topics: %2</translation>
    </message>
    <message>
        <source>Wartende Nachrichten: %1 (%2 unbestätigt, bis zu %3 von %4 Versuchen; %5 noch nicht gesendet); Themen: %6</source>
        <translation>Waiting messages: %1 (%2 unacknowledged, up to %3 of %4 attempts; %5 not sent yet); topics: %6</translation>
    </message>
    <message>
        <source>Zustellung unbestätigt!</source>
        <translation>Delivery unconfirmed!</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>PUBLISH mit QoS 3</source>
        <translation>PUBLISH with QoS 3</translation>
    </message>
    <message>
        <source>%1, das nur ein Client sendet</source>
        <translation>%1, which only a client sends</translation>
    </message>
    <message>
        <source>reservierter Pakettyp %1</source>
        <translation>reserved packet type %1</translation>
    </message>
    <message>
        <source>%1 mit falschen Flag-Bits (Kopfbyte 0x%2)</source>
        <translation>%1 with wrong flag bits (header byte 0x%2)</translation>
    </message>
    <message>
        <source>%1 mit %2 statt %3 Bytes</source>
        <translation>%1 with %2 instead of %3 bytes</translation>
    </message>
    <message>
        <source>Protokollfehler des Brokers: %1</source>
        <translation>Protocol error of the broker: %1</translation>
    </message>
    <message>
        <source>Nachrichten kommen nicht voran!</source>
        <translation>Messages are not getting through!</translation>
    </message>
    <message>
        <source>der Freigabe (PUBREL) von „%1“</source>
        <translation>the release (PUBREL) of “%1”</translation>
    </message>
    <message>
        <source>„%1“, erneut gesendet</source>
        <translation>“%1”, sent again</translation>
    </message>
    <message>
        <source>„%1“</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>Subscription abgelehnt!</source>
        <translation>Subscription refused!</translation>
    </message>
    <message>
        <source>Der Broker lässt „%1“ nicht zu; das Topic wird erst wieder angefragt, wenn es sich ändert oder die Verbindung neu aufgebaut wird.</source>
        <translation>The broker does not allow “%1”; the topic is asked for again only when it changes or the connection is made anew.</translation>
    </message>
    <message>
        <source>Neue Sitzung beginnen</source>
        <translation>Start a new session</translation>
    </message>
    <message>
        <source>„%1“: der Broker hat die Freigabe (PUBREL) nach %2 Versuchen nicht bestätigt</source>
        <translation>“%1”: the broker did not confirm the release (PUBREL) after %2 attempts</translation>
    </message>
    <message>
        <source>%1; die Verbindung wird neu aufgebaut, und sie geht dann erneut an ihn</source>
        <translation>%1; the connection is made anew, and the release then goes to it again</translation>
    </message>
    <message>
        <source>%1; sie wartet weiter auf seine Bestätigung (mit „Saubere Sitzung“ gibt die nächste Verbindung sie auf)</source>
        <translation>%1; it keeps waiting for its confirmation (with “Clean session” the next connection gives it up)</translation>
    </message>
    <message>
        <source>In dieser Zeit endete die Verbindung zum Broker %1-mal; jede begann mit %2.</source>
        <translation>Meanwhile the connection to the broker ended %1 times; each began with %2.</translation>
    </message>
    <message>
        <source>Der Broker war in dieser Zeit verbunden; %1 davon sind gesendet und unbestätigt.</source>
        <translation>The broker was connected meanwhile; %1 of them are sent and unconfirmed.</translation>
    </message>
    <message>
        <source>Seit %1 s wurde keine der %2 wartenden Nachrichten abgeschlossen (Themen: %3). %4 Hat der Broker seine Sitzung verloren (neu gestartet ohne gespeicherten Zustand oder aus einer älteren Sicherung) oder beantwortet er Freigaben (PUBREL) nicht, hilft es, im Editor des Brokers „%5“ zu klicken: Danach geht die Warteschlange weiter; QoS-2-Nachrichten, die auf seine Bestätigung warteten, werden aufgegeben und gezählt, QoS-1-Nachrichten gehen erneut an ihn.</source>
        <translation>For %1 s none of the %2 waiting messages was completed (topics: %3). %4 If the broker lost its session (restarted without saved state or from an older backup) or does not answer releases (PUBREL), clicking “%5” in the broker&apos;s editor helps: the queue then moves on; QoS 2 messages that waited for its acknowledgement are given up and counted, QoS 1 messages go to it again.</translation>
    </message>
</context>
</TS>
