#pragma once
// The persistent classes of variables, rules and MQTT, registered by name.
void RegisterLiveClasses();
