#pragma once
// Tells the application to terminate: the message loop ends as soon as it
// runs (a request made during the start-up, before the loop, is kept until then).
void TerminateApplication();
