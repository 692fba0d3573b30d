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
    <message>
        <source>Auf dem Datenträger ist nicht genügend Platz frei.</source>
        <translation>There is not enough free space on the drive.</translation>
    </message>
    <message>
        <source>Ihnen fehlt die Berechtigung, in diesen Ordner oder in diese Datei zu schreiben.</source>
        <translation>You lack the permission to write into this folder or file.</translation>
    </message>
    <message>
        <source>Der Datenträger ist schreibgeschützt.</source>
        <translation>The drive is write-protected.</translation>
    </message>
    <message>
        <source>Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.</source>
        <translation>There is no ordinary file under this name but a folder or a device.</translation>
    </message>
    <message>
        <source>Die Datei ist bereits in einem anderen Programm geöffnet.</source>
        <translation>The file is already open in another program.</translation>
    </message>
    <message>
        <source>Der Ordner existiert nicht.</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>Das System meldet den Fehler %1.</source>
        <translation>The system reports the error %1.</translation>
    </message>
    <message>
        <source>Die Datei ist an ihrer Stelle vom System eingehängt und kann dort nicht durch eine neue ersetzt werden.</source>
        <translation>The file is mounted in its place by the system and cannot be replaced by a new one there.</translation>
    </message>
    <message>
        <source>Die Datei gehört einem anderen Benutzer oder einer Gruppe, der Sie sie nicht geben können, und dieses Dateisystem kennt keine Zugriffslisten (ACL), mit denen sie ihre Rechte behielten: nach dem Speichern gehörte die Datei Ihnen, und wer sie bisher lesen oder ändern durfte, könnte es nicht mehr.</source>
        <translation>The file belongs to another user or to a group you cannot give it to, and this file system has no access control lists (ACL) by which they would keep their rights: after saving, the file would belong to you, and whoever could read or change it so far might no longer be able to.</translation>
    </message>
    <message>
        <source>Im Ordner<byte value="xd"/>%1<byte value="xd"/>dürfen Sie keine Dateien anlegen. Die neue Fassung einer Datei wird neben der bisherigen geschrieben und ersetzt sie erst, wenn sie vollständig ist.</source>
        <translation>You may not create files in the folder<byte value="xd"/>%1<byte value="xd"/>A file&apos;s new version is written beside the old one and replaces it only once it is complete.</translation>
    </message>
    <message>
        <source>Im Ordner<byte value="xd"/>%1<byte value="xd"/>dürfen nur der Besitzer einer Datei und der des Ordners sie ersetzen oder löschen (Sticky-Bit), und diese Datei gehört dem Benutzer „%2“.</source>
        <translation>In the folder<byte value="xd"/>%1<byte value="xd"/>only the owner of a file and the owner of the folder may replace or delete it (sticky bit), and this file belongs to the user “%2”.</translation>
    </message>
    <message>
        <source>Die Datei ist als unveränderlich gekennzeichnet (chattr +i): sie kann weder ersetzt noch gelöscht werden.</source>
        <translation>The file is marked immutable (chattr +i): it can be neither replaced nor deleted.</translation>
    </message>
    <message>
        <source>Die Datei ist so gekennzeichnet, dass nur an ihr Ende geschrieben werden darf (chattr +a): sie kann nicht ersetzt werden.</source>
        <translation>The file is marked append-only (chattr +a): it cannot be replaced.</translation>
    </message>
    <message>
        <source>Der Ordner<byte value="xd"/>%1<byte value="xd"/>ist als unveränderlich oder nur erweiterbar gekennzeichnet (chattr +i oder +a): keine Datei darin kann ersetzt werden.</source>
        <translation>The folder<byte value="xd"/>%1<byte value="xd"/>is marked immutable or append-only (chattr +i or +a): no file in it can be replaced.</translation>
    </message>
    <message>
        <source>lesen</source>
        <translation>read</translation>
    </message>
    <message>
        <source>ändern</source>
        <translation>change</translation>
    </message>
    <message>
        <source>ausführen</source>
        <translation>run</translation>
    </message>
    <message>
        <source>%1 und %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>Die Datei gehört der Gruppe „%1“, der Sie nicht angehören: nach dem Speichern gehörte sie Ihrer Gruppe „%2“. Deren Mitglieder, die die Datei bisher wie alle übrigen Benutzer %3 durften, könnten das nicht mehr; alle anderen behielten ihre Rechte.</source>
        <translation>The file belongs to the group “%1”, of which you are not a member: after saving, it would belong to your group “%2”. Its members, who could %3 the file so far like all other users, would no longer be able to; everyone else would keep their rights.</translation>
    </message>
    <message>
        <source>Ein anderes Programm hat die Datei während des Speicherns gelöscht oder umbenannt.</source>
        <translation>Another program deleted or renamed the file while it was being saved.</translation>
    </message>
    <message>
        <source>Ein anderes Programm hat die Datei während des Speicherns durch eine andere ersetzt.</source>
        <translation>Another program replaced the file with another one while it was being saved.</translation>
    </message>
    <message>
        <source>Ein anderes Programm hat den Inhalt der Datei während des Speicherns geändert.</source>
        <translation>Another program changed the file&apos;s content while it was being saved.</translation>
    </message>
    <message>
        <source>Ein anderes Programm hat während des Speicherns eine Datei unter diesem Namen angelegt.</source>
        <translation>Another program created a file under this name while it was being saved.</translation>
    </message>
</context>
</TS>
