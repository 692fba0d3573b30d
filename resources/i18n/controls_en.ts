<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TUiText</name>
    <message>
        <source>Black</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Brown</source>
        <translation>Brown</translation>
    </message>
    <message>
        <source>Olive Green</source>
        <translation>Olive Green</translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation>Dark Green</translation>
    </message>
    <message>
        <source>Dark Teal</source>
        <translation>Dark Teal</translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation>Dark Blue</translation>
    </message>
    <message>
        <source>Indigo</source>
        <translation>Indigo</translation>
    </message>
    <message>
        <source>Gray 80%</source>
        <translation>Gray 80%</translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation>Dark Red</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation>Dark Yellow</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Teal</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Blue Gray</source>
        <translation>Blue Gray</translation>
    </message>
    <message>
        <source>Gray 50%</source>
        <translation>Gray 50%</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Light Orange</source>
        <translation>Light Orange</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>Lime</translation>
    </message>
    <message>
        <source>Sea Green</source>
        <translation>Sea Green</translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation>Aqua</translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation>Light Blue</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Violet</translation>
    </message>
    <message>
        <source>Gray 40%</source>
        <translation>Gray 40%</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>Gold</source>
        <translation>Gold</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Bright Green</source>
        <translation>Bright Green</translation>
    </message>
    <message>
        <source>Turquoise</source>
        <translation>Turquoise</translation>
    </message>
    <message>
        <source>Sky Blue</source>
        <translation>Sky Blue</translation>
    </message>
    <message>
        <source>Plum</source>
        <translation>Plum</translation>
    </message>
    <message>
        <source>Gray 25%</source>
        <translation>Gray 25%</translation>
    </message>
    <message>
        <source>Rose</source>
        <translation>Rose</translation>
    </message>
    <message>
        <source>Tan</source>
        <translation>Tan</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Light Yellow</translation>
    </message>
    <message>
        <source>Light Green</source>
        <translation>Light Green</translation>
    </message>
    <message>
        <source>Light Turquoise</source>
        <translation>Light Turquoise</translation>
    </message>
    <message>
        <source>Pale Blue</source>
        <translation>Pale Blue</translation>
    </message>
    <message>
        <source>Lavender</source>
        <translation>Lavender</translation>
    </message>
    <message>
        <source>White</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Scroll Bar</source>
        <translation>Scroll Bar</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Active Caption</source>
        <translation>Active Caption</translation>
    </message>
    <message>
        <source>Inactive Caption</source>
        <translation>Inactive Caption</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Window Frame</source>
        <translation>Window Frame</translation>
    </message>
    <message>
        <source>Menu Text</source>
        <translation>Menu Text</translation>
    </message>
    <message>
        <source>Window Text</source>
        <translation>Window Text</translation>
    </message>
    <message>
        <source>Caption Text</source>
        <translation>Caption Text</translation>
    </message>
    <message>
        <source>Active Border</source>
        <translation>Active Border</translation>
    </message>
    <message>
        <source>Inactive Border</source>
        <translation>Inactive Border</translation>
    </message>
    <message>
        <source>App WorkSpace</source>
        <translation>App WorkSpace</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>Highlight Text</source>
        <translation>Highlight Text</translation>
    </message>
    <message>
        <source>Button Face</source>
        <translation>Button Face</translation>
    </message>
    <message>
        <source>Button Shadow</source>
        <translation>Button Shadow</translation>
    </message>
    <message>
        <source>Gray Text</source>
        <translation>Gray Text</translation>
    </message>
    <message>
        <source>Button Text</source>
        <translation>Button Text</translation>
    </message>
    <message>
        <source>Inactive Caption Text</source>
        <translation>Inactive Caption Text</translation>
    </message>
    <message>
        <source>Button Highlight</source>
        <translation>Button Highlight</translation>
    </message>
    <message>
        <source>3D Dark Shadow</source>
        <translation>3D Dark Shadow</translation>
    </message>
    <message>
        <source>3D Light</source>
        <translation>3D Light</translation>
    </message>
    <message>
        <source>Info Text</source>
        <translation>Info Text</translation>
    </message>
    <message>
        <source>Info Background</source>
        <translation>Info Background</translation>
    </message>
    <message>
        <source>Hot Light</source>
        <translation>Hot Light</translation>
    </message>
    <message>
        <source>Gradient Active Caption</source>
        <translation>Gradient Active Caption</translation>
    </message>
    <message>
        <source>Gradient Inactive Caption</source>
        <translation>Gradient Inactive Caption</translation>
    </message>
    <message>
        <source>Menu Highlight</source>
        <translation>Menu Highlight</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>Menu Bar</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>More Colors...</source>
        <translation>More Colors...</translation>
    </message>
    <message>
        <source>„%1“ ist keine Zahl.</source>
        <translation>“%1” is not a number.</translation>
    </message>
    <message>
        <source>„%1“ ist nicht eindeutig: geben Sie %2 oder %3 ein.</source>
        <translation>“%1” is ambiguous: type %2 or %3.</translation>
    </message>
    <message>
        <source>Erlaubt sind Werte von %1 bis %2.</source>
        <translation>Values from %1 to %2 are allowed.</translation>
    </message>
    <message>
        <source>„%1“ ist keine ganze Zahl.</source>
        <translation>“%1” is not a whole number.</translation>
    </message>
    <message>
        <source>Bitte geben Sie eine Zahl ein.</source>
        <translation>Please enter a number.</translation>
    </message>
</context>
<context>
    <name>TVeskJSONComboBox</name>
    <message>
        <source>(Wählen Sie bitte ein gültiges JSON Element aus!)</source>
        <translation>(Please select a valid JSON element!)</translation>
    </message>
</context>
</TS>
