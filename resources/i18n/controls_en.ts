<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TVcColorPicker</name>
    <message>
        <source>Black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Olive Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Teal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indigo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray 80%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orange</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue Gray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray 50%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Orange</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lime</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sea Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Violet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray 40%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bright Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turquoise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sky Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray 25%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Turquoise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pale Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lavender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scroll Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active Caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inactive Caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Caption Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active Border</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inactive Border</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App WorkSpace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button Face</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button Shadow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inactive Caption Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D Dark Shadow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hot Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gradient Active Caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gradient Inactive Caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Colors...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVeskJSONComboBox</name>
    <message>
        <source>(Wählen Sie bitte ein gültiges JSON Element aus!)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
