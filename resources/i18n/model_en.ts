<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Beim Speichern der Datei ist eine Exception (%1) aufgetreten!</source>
        <translation>An exception (%1) occurred while saving the file!</translation>
    </message>
    <message>
        <source>Vesk Bibliothek %1 speichern...</source>
        <translation>Saving Vesk library %1...</translation>
    </message>
    <message>
        <source>Die Vesk Bibliothek ist nicht bearbeitbar und kann daher nicht gespeichert werden!</source>
        <translation>The Vesk library is not editable and therefore cannot be saved!</translation>
    </message>
    <message>
        <source>Fehler beim Speichern der Vesk Bibliothek!</source>
        <translation>Error while saving the Vesk library!</translation>
    </message>
    <message>
        <source>Fehler bei Vesk internern Netzwerkkopie auf Laufwerk M!</source>
        <translation>Error in the Vesk internal network copy on drive M!</translation>
    </message>
    <message>
        <source>Die Vesk Bibliothek wurde geändert!<byte value="xd"/>Wollen Sie die Vesk Bibliothek speichern?</source>
        <translation>The Vesk library has been changed!<byte value="xd"/>Do you want to save the Vesk library?</translation>
    </message>
    <message>
        <source>Keine Bibliothekseinträge vorhanden</source>
        <translation>No library entries available</translation>
    </message>
    <message>
        <source>Alle %1 Bibliothekseinträge sichtbar</source>
        <translation>All %1 library entries visible</translation>
    </message>
    <message>
        <source>%1 von %2 Bibliothekseinträgen sichtbar</source>
        <translation>%1 of %2 library entries visible</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>wurde nicht gefunden!</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>was not found!</translation>
    </message>
    <message>
        <source>Der Zugriff auf das Projekt<byte value="xd"/>%1<byte value="xd"/>ist nicht möglich da dieses bereits in einem anderen Programm geöffnet ist!</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be accessed because it is already open in another program!</translation>
    </message>
    <message>
        <source>Projekt %1 öffnen...</source>
        <translation>Opening project %1...</translation>
    </message>
    <message>
        <source>Die Datei wird bereits verwendet und kann daher nicht geöffnet werden!</source>
        <translation>The file is already in use and therefore cannot be opened!</translation>
    </message>
    <message>
        <source>Projekt %1 initialisieren...</source>
        <translation>Initializing project %1...</translation>
    </message>
    <message>
        <source>Das Projekt wurde mit einer neueren Version (%1) des Vesk Tessaros erstellt.<byte value="xd"/>Die aktuelle Version des Vesk Tessaros ist jedoch %2!<byte value="xd"/>Prüfen Sie daher bitte ob ein Update für den Vesk Tessaro zur Verfügung steht!<byte value="xd"/><byte value="xd"/>Das Öffnen des Projektes mit dieser Version ist möglich, es können jedoch Daten und Informationen verloren gehen!<byte value="xd"/>Wir empfehlen diese Vorgehensweise daher ausdrücklich NICHT!<byte value="xd"/>Sind Sie sich wirklich sicher, dass Sie das Projekt trotzdem öffnen wollen?</source>
        <translation>The project was created with a newer version (%1) of Vesk Tessaro.<byte value="xd"/>However, the current version of Vesk Tessaro is %2!<byte value="xd"/>Please check whether an update for Vesk Tessaro is available!<byte value="xd"/><byte value="xd"/>Opening the project with this version is possible, but data and information may be lost!<byte value="xd"/>We therefore expressly do NOT recommend doing so!<byte value="xd"/>Are you really sure that you want to open the project anyway?</translation>
    </message>
    <message>
        <source>Wollen Sie unsere Warnung wirklich ignorieren und trotzdem fortfahren?</source>
        <translation>Do you really want to ignore our warning and continue anyway?</translation>
    </message>
    <message>
        <source>Wir empfehlen Ihnen das Projekt unter einem neuen Namen zu speichern, daher werden Sie beim Speichern nach einem neuen Projektnamen gefragt!<byte value="xd"/>Sind Sie wirklich sicher, dass Sie fortfahren wollen?</source>
        <translation>We recommend saving the project under a new name, so you will be asked for a new project name when saving!<byte value="xd"/>Are you really sure that you want to continue?</translation>
    </message>
    <message>
        <source>Projekt %1 speichern...</source>
        <translation>Saving project %1...</translation>
    </message>
    <message>
        <source>Fehler beim Speichern des Projektes!</source>
        <translation>Error while saving the project!</translation>
    </message>
    <message>
        <source>Das Projekt wurde geändert!<byte value="xd"/>Wollen Sie das Projekt speichern?</source>
        <translation>The project has been changed!<byte value="xd"/>Do you want to save the project?</translation>
    </message>
    <message>
        <source>Projekt &amp; Vesk Bibliothek geändert!</source>
        <translation>Project &amp; Vesk library changed!</translation>
    </message>
    <message>
        <source>Vesk Bibliothek geändert!</source>
        <translation>Vesk library changed!</translation>
    </message>
    <message>
        <source>geändert!</source>
        <translation>changed!</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Vesk Bibliothek</source>
        <translation>Vesk library</translation>
    </message>
    <message>
        <source>Neuer Ordner</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Datum &amp; Zeit</source>
        <translation>Date &amp; time</translation>
    </message>
    <message>
        <source>Vesk Switch</source>
        <translation>Vesk Switch</translation>
    </message>
    <message>
        <source>Vesk AddOn</source>
        <translation>Vesk AddOn</translation>
    </message>
    <message>
        <source>Systemvariablen</source>
        <translation>System variables</translation>
    </message>
    <message>
        <source>Diesen MQTT Broker als Standard verwenden</source>
        <translation>Use this MQTT broker as default</translation>
    </message>
    <message>
        <source>Diese Farbe als Standard Textfarbe verwenden</source>
        <translation>Use this color as default text color</translation>
    </message>
    <message>
        <source>Diese Farbe als Standard Texthintergrundfarbe verwenden</source>
        <translation>Use this color as default text background color</translation>
    </message>
    <message>
        <source>Diese Schriftart als Standardschriftart für Texte verwenden</source>
        <translation>Use this font as default font for texts</translation>
    </message>
    <message>
        <source>Diese Farbe als Standard Grafikhintergrundfarbe verwenden</source>
        <translation>Use this color as default graphic background color</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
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
        <source>Standardschriftart</source>
        <translation>Default font</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek kann nicht gelesen werden; die Einzelheiten stehen unter „Ereignisse“.</source>
        <translation>The Vesk library file cannot be read; the details are under “Events”.</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek ist beschädigt.</source>
        <translation>The Vesk library file is damaged.</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek ist leer.</source>
        <translation>The Vesk library file is empty.</translation>
    </message>
    <message>
        <source>Die Datei ist keine Vesk Bibliothek.</source>
        <translation>The file is not a Vesk library.</translation>
    </message>
    <message>
        <source>Beim Laden der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>wurden Elemente ausgelassen, die nicht gelesen werden konnten:<byte value="xd"/>%2<byte value="xd"/>Wird die Bibliothek in diese Datei gespeichert, fehlen sie darin; Sie werden vorher gefragt.</source>
        <translation>Loading the Vesk library<byte value="xd"/>%1<byte value="xd"/>left out items that could not be read:<byte value="xd"/>%2<byte value="xd"/>If the library is saved to this file, they will be missing from it; you will be asked first.</translation>
    </message>
    <message>
        <source>Beim Laden der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>wurden Elemente ausgelassen, die nicht gelesen werden konnten:<byte value="xd"/>%2</source>
        <translation>Loading the Vesk library<byte value="xd"/>%1<byte value="xd"/>left out items that could not be read:<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>… und %1 weitere</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>(ohne Namen)</source>
        <translation>(no name)</translation>
    </message>
    <message>
        <source>„%1“</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>(keine)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>%1, Klasse %2</source>
        <translation>%1, class %2</translation>
    </message>
    <message>
        <source>%1, Klasse %2, in %3</source>
        <translation>%1, class %2, in %3</translation>
    </message>
    <message>
        <source>(ohne Datei)</source>
        <translation>(no file)</translation>
    </message>
    <message>
        <source>Der Zugriff auf das Projekt<byte value="xd"/>%1<byte value="xd"/>ist nicht möglich, da Ihnen die Berechtigung zum Lesen der Datei fehlt!</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be accessed because you have no permission to read the file!</translation>
    </message>
    <message>
        <source>Der Zugriff auf das Projekt<byte value="xd"/>%1<byte value="xd"/>ist nicht möglich!<byte value="xd"/>%2</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be accessed!<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>kann nicht geöffnet werden!<byte value="xd"/>Die Einzelheiten stehen unter „Ereignisse“.</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be opened!<byte value="xd"/>The details are under “Events”.</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>kann nicht geöffnet werden, da die Datei beschädigt ist!</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be opened because the file is damaged!</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>kann nicht geöffnet werden, da die Datei leer ist!</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>cannot be opened because the file is empty!</translation>
    </message>
    <message>
        <source>Die Datei<byte value="xd"/>%1<byte value="xd"/>ist keine Projektdatei des Vesk Tessaros und kann daher nicht geöffnet werden!</source>
        <translation>The file<byte value="xd"/>%1<byte value="xd"/>is not a Vesk Tessaro project file and therefore cannot be opened!</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>ist schreibgeschützt und wurde daher nur zum Lesen geöffnet.<byte value="xd"/>Änderungen speichern Sie mit „Speichern unter...“ in einer anderen Datei.</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>is write-protected and was therefore opened for reading only.<byte value="xd"/>Save changes to another file with “Save as...”.</translation>
    </message>
    <message>
        <source>Beim Öffnen des Projektes<byte value="xd"/>%1<byte value="xd"/>wurden Elemente ausgelassen, die nicht gelesen werden konnten:<byte value="xd"/>%2<byte value="xd"/>Wird das Projekt in diese Datei gespeichert, fehlen sie darin; Sie werden vorher gefragt.</source>
        <translation>Opening the project<byte value="xd"/>%1<byte value="xd"/>left out items that could not be read:<byte value="xd"/>%2<byte value="xd"/>If the project is saved to this file, they will be missing from it; you will be asked first.</translation>
    </message>
    <message>
        <source>Beim Laden der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>wurden Elemente ausgelassen, die nicht gelesen werden konnten (%2).<byte value="xd"/>Wird die Bibliothek jetzt in diese Datei gespeichert, fehlen sie darin; die bisherige Datei bleibt als<byte value="xd"/>%3<byte value="xd"/>erhalten.<byte value="xd"/>Wollen Sie die Bibliothek trotzdem in diese Datei speichern?</source>
        <translation>Loading the Vesk library<byte value="xd"/>%1<byte value="xd"/>left out items that could not be read (%2).<byte value="xd"/>If the library is saved to this file now, they will be missing from it; the previous file is kept as<byte value="xd"/>%3<byte value="xd"/>Do you want to save the library to this file anyway?</translation>
    </message>
    <message>
        <source>Beim Öffnen des Projektes<byte value="xd"/>%1<byte value="xd"/>wurden Elemente ausgelassen, die nicht gelesen werden konnten (%2).<byte value="xd"/>Wird das Projekt jetzt in diese Datei gespeichert, fehlen sie darin; die bisherige Datei bleibt als<byte value="xd"/>%3<byte value="xd"/>erhalten.<byte value="xd"/>Wollen Sie das Projekt trotzdem in diese Datei speichern?</source>
        <translation>Opening the project<byte value="xd"/>%1<byte value="xd"/>left out items that could not be read (%2).<byte value="xd"/>If the project is saved to this file now, they will be missing from it; the previous file is kept as<byte value="xd"/>%3<byte value="xd"/>Do you want to save the project to this file anyway?</translation>
    </message>
    <message>
        <source>Die Datei<byte value="xd"/>%1<byte value="xd"/>konnte nicht erstellt werden!</source>
        <translation>The file<byte value="xd"/>%1<byte value="xd"/>could not be created!</translation>
    </message>
    <message>
        <source>Die Datei<byte value="xd"/>%1<byte value="xd"/>konnte nicht geschrieben werden!</source>
        <translation>The file<byte value="xd"/>%1<byte value="xd"/>could not be written!</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>wurde mit einer neueren Version des Vesk Tessaros erstellt und daher nicht geöffnet!<byte value="xd"/>Über „Projekt &gt; Öffnen...“ können Sie es trotzdem öffnen.</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>was created with a newer version of the Vesk Tessaro and was therefore not opened!<byte value="xd"/>You can still open it through “Project &gt; Open...”.</translation>
    </message>
    <message>
        <source>Der Inhalt ist mit %1 MiB zu groß für eine gepackte Datei (höchstens %2 MiB); ungepackt kann er gespeichert werden.</source>
        <translation>At %1 MiB the content is too large for a packed file (at most %2 MiB); it can be saved unpacked.</translation>
    </message>
    <message>
        <source>Die bisherige Datei kann nicht als<byte value="xd"/>%1<byte value="xd"/>gesichert werden!<byte value="xd"/>%2<byte value="xd"/>Die Vesk Bibliothek wurde daher nicht gespeichert; die Datei ist unverändert.</source>
        <translation>The previous file cannot be kept as<byte value="xd"/>%1<byte value="xd"/>%2<byte value="xd"/>The Vesk library was therefore not saved; the file is unchanged.</translation>
    </message>
    <message>
        <source>Die bisherige Datei kann nicht als<byte value="xd"/>%1<byte value="xd"/>gesichert werden!<byte value="xd"/>%2<byte value="xd"/>Das Projekt wurde daher nicht gespeichert; die Datei ist unverändert.</source>
        <translation>The previous file cannot be kept as<byte value="xd"/>%1<byte value="xd"/>%2<byte value="xd"/>The project was therefore not saved; the file is unchanged.</translation>
    </message>
    <message>
        <source>Vesk Bibliothek speichern</source>
        <translation>Save Vesk library</translation>
    </message>
    <message>
        <source>Vesk Bibliothek (*.vesklib);;Alle Dateien (*)</source>
        <translation>Vesk library (*.vesklib);;All files (*)</translation>
    </message>
    <message>
        <source>Die Projektdatei<byte value="xd"/>%1<byte value="xd"/>ist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.<byte value="xd"/>Das Projekt wird jetzt wieder unter diesem Namen gespeichert.</source>
        <translation>The project file<byte value="xd"/>%1<byte value="xd"/>no longer exists; another program deleted or renamed it.<byte value="xd"/>The project is now saved under this name again.</translation>
    </message>
    <message>
        <source>Die Projektdatei<byte value="xd"/>%1<byte value="xd"/>wurde seit dem Öffnen oder letzten Speichern von einem anderen Programm geändert oder ersetzt.<byte value="xd"/>Wollen Sie die Datei mit dem Projekt überschreiben?</source>
        <translation>The project file<byte value="xd"/>%1<byte value="xd"/>was changed or replaced by another program since it was opened or last saved.<byte value="xd"/>Do you want to overwrite the file with the project?</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>ist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.<byte value="xd"/>Die Vesk Bibliothek wird jetzt wieder unter diesem Namen gespeichert.</source>
        <translation>The Vesk library file<byte value="xd"/>%1<byte value="xd"/>no longer exists; another program deleted or renamed it.<byte value="xd"/>The Vesk library is now saved under this name again.</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>wurde seit dem Laden oder letzten Speichern von einem anderen Programm geändert oder ersetzt.<byte value="xd"/>Wollen Sie die Datei mit der Vesk Bibliothek überschreiben?</source>
        <translation>The Vesk library file<byte value="xd"/>%1<byte value="xd"/>was changed or replaced by another program since it was loaded or last saved.<byte value="xd"/>Do you want to overwrite the file with the Vesk library?</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>kann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern durften, es weiter können:<byte value="xd"/>%2<byte value="xd"/>Wollen Sie die Datei trotzdem überschreiben?</source>
        <translation>The Vesk library file<byte value="xd"/>%1<byte value="xd"/>cannot be saved so that everyone who could read or change it so far still can:<byte value="xd"/>%2<byte value="xd"/>Do you want to overwrite the file anyway?</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>ist bereits geöffnet.</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>is already open.</translation>
    </message>
    <message>
        <source>Das Projekt<byte value="xd"/>%1<byte value="xd"/>verweist auf Elemente, die weder das Projekt noch die geladene Vesk Bibliothek enthält (etwa aus einer anderen Vesk Bibliothek):<byte value="xd"/>%2<byte value="xd"/>Diese Verweise bleiben beim Speichern unverändert erhalten und gelten wieder, sobald das Projekt mit der Vesk Bibliothek geöffnet wird, die diese Elemente enthält.</source>
        <translation>The project<byte value="xd"/>%1<byte value="xd"/>refers to items that neither the project nor the loaded Vesk library contains (for example from another Vesk library):<byte value="xd"/>%2<byte value="xd"/>These references are kept unchanged when saving and apply again as soon as the project is opened with the Vesk library that contains these items.</translation>
    </message>
    <message>
        <source>Der Besitzer „%1“ und die Gruppe „%2“ verlören ihre Rechte an der Datei.</source>
        <translation>The owner “%1” and the group “%2” would lose their rights to the file.</translation>
    </message>
    <message>
        <source>Der Besitzer „%1“ verlöre seine Rechte an der Datei.</source>
        <translation>The owner “%1” would lose their rights to the file.</translation>
    </message>
    <message>
        <source>Die Gruppe „%1“ verlöre ihre Rechte an der Datei.</source>
        <translation>The group “%1” would lose its rights to the file.</translation>
    </message>
    <message>
        <source>An einer anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit „Speichern unter...“.</source>
        <translation>To save the project in another place, choose “Save as...” in the “Project” menu afterwards.</translation>
    </message>
    <message>
        <source>Die Projektdatei<byte value="xd"/>%1<byte value="xd"/>kann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern durften, es weiter können:<byte value="xd"/>%2<byte value="xd"/>Wollen Sie die Datei trotzdem überschreiben?<byte value="xd"/>Mit „Nein“ bleibt sie unverändert; an einer anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit „Speichern unter...“.</source>
        <translation>The project file<byte value="xd"/>%1<byte value="xd"/>cannot be saved so that everyone who could read or change it so far still can:<byte value="xd"/>%2<byte value="xd"/>Do you want to overwrite the file anyway?<byte value="xd"/>With “No” it stays as it is; to save the project in another place, choose “Save as...” in the “Project” menu afterwards.</translation>
    </message>
    <message>
        <source>Die Datei der Vesk Bibliothek<byte value="xd"/>%1<byte value="xd"/>ist noch nicht überschrieben: %2<byte value="xd"/>Wollen Sie die Datei jetzt mit der Vesk Bibliothek überschreiben?<byte value="xd"/>Mit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und die Vesk Bibliothek ungespeichert.</source>
        <translation>The Vesk library file<byte value="xd"/>%1<byte value="xd"/>has not been overwritten yet: %2<byte value="xd"/>Do you want to overwrite the file with the Vesk library now?<byte value="xd"/>With “No” it stays as the other program left it, and the Vesk library stays unsaved.</translation>
    </message>
    <message>
        <source>Die bisherige Datei kann nicht als<byte value="xd"/>%1<byte value="xd"/>gesichert werden!<byte value="xd"/>%2<byte value="xd"/>Wird die Vesk Bibliothek trotzdem gespeichert, ist die bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.<byte value="xd"/>Wollen Sie die Vesk Bibliothek trotzdem speichern?<byte value="xd"/>Mit „Nein“ bleiben die Datei und ihre Sicherung unverändert.</source>
        <translation>The previous file cannot be kept as<byte value="xd"/>%1<byte value="xd"/>%2<byte value="xd"/>If the Vesk library is saved anyway, the previous version is kept neither in the file nor in a backup.<byte value="xd"/>Do you want to save the Vesk library anyway?<byte value="xd"/>With “No” the file and its backup stay unchanged.</translation>
    </message>
    <message>
        <source>Die Vesk Bibliothek wurde in die Datei<byte value="xd"/>%1<byte value="xd"/>geschrieben, doch das System hat nicht bestätigt, dass sie auf dem Datenträger steht.<byte value="xd"/>%2<byte value="xd"/>Die Vesk Bibliothek bleibt als geändert markiert.</source>
        <translation>The Vesk library was written to the file<byte value="xd"/>%1<byte value="xd"/>but the system did not confirm that it is on the disk.<byte value="xd"/>%2<byte value="xd"/>The Vesk library stays marked as changed.</translation>
    </message>
    <message>
        <source>Die Projektdatei<byte value="xd"/>%1<byte value="xd"/>ist noch nicht überschrieben: %2<byte value="xd"/>Wollen Sie die Datei jetzt mit dem Projekt überschreiben?<byte value="xd"/>Mit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und das Projekt ungespeichert.</source>
        <translation>The project file<byte value="xd"/>%1<byte value="xd"/>has not been overwritten yet: %2<byte value="xd"/>Do you want to overwrite the file with the project now?<byte value="xd"/>With “No” it stays as the other program left it, and the project stays unsaved.</translation>
    </message>
    <message>
        <source>Die bisherige Datei kann nicht als<byte value="xd"/>%1<byte value="xd"/>gesichert werden!<byte value="xd"/>%2<byte value="xd"/>Wird das Projekt trotzdem gespeichert, ist die bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.<byte value="xd"/>Wollen Sie das Projekt trotzdem speichern?<byte value="xd"/>Mit „Nein“ bleiben die Datei und ihre Sicherung unverändert.</source>
        <translation>The previous file cannot be kept as<byte value="xd"/>%1<byte value="xd"/>%2<byte value="xd"/>If the project is saved anyway, the previous version is kept neither in the file nor in a backup.<byte value="xd"/>Do you want to save the project anyway?<byte value="xd"/>With “No” the file and its backup stay unchanged.</translation>
    </message>
    <message>
        <source>Das Projekt wurde in die Datei<byte value="xd"/>%1<byte value="xd"/>geschrieben, doch das System hat nicht bestätigt, dass sie auf dem Datenträger steht.<byte value="xd"/>%2<byte value="xd"/>Das Projekt bleibt als geändert markiert.</source>
        <translation>The project was written to the file<byte value="xd"/>%1<byte value="xd"/>but the system did not confirm that it is on the disk.<byte value="xd"/>%2<byte value="xd"/>The project stays marked as changed.</translation>
    </message>
</context>
</TS>
