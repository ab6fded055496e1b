// CPatchApp: the application. Its one instance, theApp, runs the main dialog;
// the program ends when the dialog closes.
#pragma once

#include "ui/win/app.h"

class CPatchApp : public win::App {
 protected:
  bool InitInstance() override;
};
