<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Die Verbindung zum Update-Server konnte nicht hergestellt werden!<byte value="xd"/><byte value="xd"/>Überprüfen Sie, ob eine Internetverbindung besteht, oder führen Sie den Vorgang zu einem späteren Zeitpunkt erneut durch!</source>
        <translation>The connection to the update server could not be established!<byte value="xd"/><byte value="xd"/>Check that there is an Internet connection, or try again later!</translation>
    </message>
    <message>
        <source>Zur Zeit steht keine neue Version zur Verfügung!<byte value="xd"/>Sie verwenden bereits die neueste Version %s.</source>
        <translation>No new version is available at this time!<byte value="xd"/>You are already using the latest version %s.</translation>
    </message>
    <message>
        <source>Es wurde eine neue Version gefunden!</source>
        <translation>A new version was found!</translation>
    </message>
    <message>
        <source>Es ist ein Fehler beim Downloaden des Updates aufgetreten!<byte value="xd"/><byte value="xd"/>Bitte führen Sie den Vorgang zu einem späteren Zeitpunkt erneut durch!</source>
        <translation>An error occurred while downloading the update!<byte value="xd"/><byte value="xd"/>Please try again later!</translation>
    </message>
    <message>
        <source>Der Downloadvorgang wurde auf Ihren Wunsch abgebrochen!</source>
        <translation>The download was canceled at your request!</translation>
    </message>
    <message>
        <source>Das Update wurde erfolgreich heruntergeladen!</source>
        <translation>The update was downloaded successfully!</translation>
    </message>
    <message>
        <source>Das Update wurde nicht über eine geprüfte HTTPS-Verbindung geladen und wird daher nicht installiert.</source>
        <translation>The update was not downloaded over a verified HTTPS connection and is therefore not installed.</translation>
    </message>
    <message>
        <source>Der Start des Updaters ist fehlgeschlagen. Sie können es erneut versuchen oder den Updatevorgang abbrechen in dem Sie den Assistenten beenden.</source>
        <translation>The updater could not be started. You can try again, or cancel the update by closing the wizard.</translation>
    </message>
    <message>
        <source>Der Updater wird gestartet. Durch Windows-interne Prüffunktionen kann der Start etwas dauern.  Wenn die Benutzerkontensteuerung nach dem Ausführen von &quot;TessaroUpdater&quot; frägt bestätigen Sie dies bitte mit &quot;Ja&quot;.</source>
        <translation>The updater is being started. Checks inside Windows may delay the start a little.  If User Account Control asks about running &quot;TessaroUpdater&quot;, please confirm with &quot;Yes&quot;.</translation>
    </message>
    <message>
        <source>Aktualisierungsassistent</source>
        <translation>Update Wizard</translation>
    </message>
    <message>
        <source>Bitte drücken Sie den Schalter &apos;Start&apos;, um nach Updates zu suchen.</source>
        <translation>Please press the &apos;Start&apos; button to check for updates.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Bitte warten Sie, während nach neuen Updates gesucht wird.</source>
        <translation>Please wait while the program checks for new updates.</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Bitte warten Sie, bis das Update vollständig heruntergeladen wurde...</source>
        <translation>Please wait until the update has been downloaded completely...</translation>
    </message>
    <message>
        <source>Aktuelle Datei:</source>
        <translation>Current file:</translation>
    </message>
    <message>
        <source>Gesamtfortschritt:</source>
        <translation>Total progress:</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Update installieren und Programm neu starten</source>
        <translation>Install the update and restart the program</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Aktuelle Version: </source>
        <translation>Current version: </translation>
    </message>
    <message>
        <source>Neue Version: </source>
        <translation>New version: </translation>
    </message>
    <message>
        <source>Wiederholen</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Anonyme Nutzungsstatistik</source>
        <translation>Anonymous usage statistics</translation>
    </message>
    <message>
        <source>&amp;Akzeptieren</source>
        <translation>&amp;Accept</translation>
    </message>
    <message>
        <source>Das Update konnte nicht installiert werden!<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>The update could not be installed!<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <source>Es wurde keine installierte Datei verändert.</source>
        <translation>No installed file was changed.</translation>
    </message>
    <message>
        <source>Die Update-Beschreibung ist unvollständig: Der Abschnitt [file%1] fehlt.</source>
        <translation>The update description is incomplete: the section [file%1] is missing.</translation>
    </message>
    <message>
        <source>Der Abschnitt [%1] der Update-Beschreibung nennt einen Ort, an den das Update nicht schreiben darf: %2</source>
        <translation>The section [%1] of the update description names a place the update may not write to: %2</translation>
    </message>
    <message>
        <source>Die neuen Dateien können nicht auf den Datenträger geschrieben werden: %1</source>
        <translation>The new files cannot be written to the disk: %1</translation>
    </message>
    <message>
        <source>„%1“ kann nicht geschrieben werden: %2</source>
        <translation>“%1” cannot be written: %2</translation>
    </message>
    <message>
        <source>Die Datei „%1“ des Updates nennt einen Ort außerhalb ihres Zielordners.</source>
        <translation>The update file “%1” names a place outside its target folder.</translation>
    </message>
    <message>
        <source>Die Datei „%1“ des Updates ist beschädigt oder unvollständig.</source>
        <translation>The update file “%1” is damaged or incomplete.</translation>
    </message>
    <message>
        <source>Diese Dateien wurden bereits ersetzt und konnten nicht zurückgelegt werden; alle übrigen sind unverändert. Tessaro versucht beim nächsten Start erneut, sie zurückzulegen.<byte value="xd"/>%1</source>
        <translation>These files were already replaced and could not be put back; all others are unchanged. At its next start Tessaro tries again to put them back.<byte value="xd"/>%1</translation>
    </message>
    <message>
        <source>„%1“ (die bisherige Fassung liegt daneben als „%2“)</source>
        <translation>“%1” (the previous version lies beside it as “%2”)</translation>
    </message>
    <message>
        <source>„%1“ (neu hinzugekommen)</source>
        <translation>“%1” (new)</translation>
    </message>
    <message>
        <source>„%1“ kann nicht ersetzt werden: %2</source>
        <translation>“%1” cannot be replaced: %2</translation>
    </message>
    <message>
        <source>Gerade installiert ein anderes Programm ein Update. Versuchen Sie es später erneut.</source>
        <translation>Another program is installing an update right now. Please try again later.</translation>
    </message>
    <message>
        <source>Ein früher abgebrochenes Update ist noch nicht zurückgenommen: „%1“ kann nicht zurückgelegt werden: %2</source>
        <translation>An update cut short earlier has not been undone yet: “%1” cannot be put back: %2</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update konnte beim Start nicht zurückgenommen werden. Diese Dateien sind bereits ersetzt, alle übrigen stehen in der bisherigen Fassung:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Grund: %2<byte value="xd"/><byte value="xd"/>Führen Sie das Update erneut aus oder installieren Sie Tessaro neu. Bis dahin arbeitet Tessaro womöglich nicht richtig.</source>
        <translation>An update that was cut off could not be undone at the start. These files have already been replaced; all others are still in their previous version:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reason: %2<byte value="xd"/><byte value="xd"/>Run the update again or reinstall Tessaro. Until then Tessaro may not work properly.</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update kann beim Start nicht geprüft werden, denn diese Dateien lassen sich nicht lesen:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Grund: %2<byte value="xd"/><byte value="xd"/>Es wurde nichts geändert; der nächste Start versucht es erneut. Bis dahin arbeitet Tessaro womöglich nicht richtig.</source>
        <translation>An update that was cut off cannot be checked at the start, because these files cannot be read:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reason: %2<byte value="xd"/><byte value="xd"/>Nothing was changed; the next start tries again. Until then Tessaro may not work properly.</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update wurde beim Start zurückgenommen. Diese Dateien wurden inzwischen geändert und bleiben, wie sie sind; die Fassung, die das Update ersetzt hatte, liegt jeweils daneben:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Behalten Sie die Fassung, die Sie brauchen, und löschen Sie die andere.</source>
        <translation>An update that was cut off was undone at the start. These files were changed since and stay as they are; the version the update had replaced lies beside each of them:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Keep the version you need and delete the other.</translation>
    </message>
    <message>
        <source>Ihnen fehlt die Berechtigung, diese Datei oder ihren Ordner zu lesen.</source>
        <translation>You are not allowed to read this file or its folder.</translation>
    </message>
    <message>
        <source>Der Datenträger meldet einen Lesefehler.</source>
        <translation>The disk reports a read error.</translation>
    </message>
    <message>
        <source>Das System meldet den Fehler %1.</source>
        <translation>The system reports the error %1.</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update kann beim Start nicht geprüft werden, denn diese Dateien lassen sich nicht lesen:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Grund: %2<byte value="xd"/><byte value="xd"/>Entfernt wurden nur die neuen Dateien des Updates, die ihren Platz noch nicht eingenommen hatten; alle anderen Dateien bleiben, wie sie sind. Der nächste Start versucht es erneut. Bis dahin arbeitet Tessaro womöglich nicht richtig.</source>
        <translation>An update that was cut off cannot be checked at the start, because these files cannot be read:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reason: %2<byte value="xd"/><byte value="xd"/>Only the update's new files that had not yet taken their places were removed; all other files stay as they are. The next start tries again. Until then Tessaro may not work properly.</translation>
    </message>
    <message>
        <source>Das Update wurde angehalten, bevor eine Datei ersetzt wurde.</source>
        <translation>The update was stopped before a file was replaced.</translation>
    </message>
    <message>
        <source>Ein Update wird gerade installiert. Führen Sie den Vorgang erneut durch, sobald es abgeschlossen ist!</source>
        <translation>An update is being installed right now. Run the search again once it is finished!</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update ist vollständig installiert. Im Programmordner „%1“ liegen aber noch Dateien, die es zurückgelassen hat.</source>
        <translation>An update that was cut off is fully installed. But files it left behind still lie in the program folder “%1”.</translation>
    </message>
    <message>
        <source>Ein abgebrochenes Update wurde zurückgenommen; alle Dateien stehen in der bisherigen Fassung. Im Programmordner „%1“ liegen aber noch Dateien, die es zurückgelassen hat.</source>
        <translation>An update that was cut off was undone; every file stands in its previous version. But files it left behind still lie in the program folder “%1”.</translation>
    </message>
    <message>
        <source>Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern; beim Start wurden sie nicht erteilt. Der nächste Start fragt erneut danach.</source>
        <translation>Tessaro can change the program folder “%1” only with administrator rights; they were not granted at the start. The next start asks for them again.</translation>
    </message>
    <message>
        <source>Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern, und pkexec, über das Tessaro danach fragt, ist nicht installiert. Ein Administrator kann Tessaro neu installieren.</source>
        <translation>Tessaro can change the program folder “%1” only with administrator rights, and pkexec, through which Tessaro asks for them, is not installed. An administrator can install Tessaro again.</translation>
    </message>
    <message>
        <source>Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern; beim Start konnte Tessaro nicht danach fragen. Der nächste Start versucht es erneut.</source>
        <translation>Tessaro can change the program folder “%1” only with administrator rights; at the start Tessaro could not ask for them. The next start tries again.</translation>
    </message>
</context>
</TS>
