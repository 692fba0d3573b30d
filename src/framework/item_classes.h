#pragma once
// Every persistent class of the program, registered by name: called once by
// the program's start-up and by the test, fuzz and benchmark entries that
// create items by class name. Calling it again does no harm.
void RegisterAllItemClasses();
