#include "app/MainRoutine.h"

#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"

int VozodazMain() {
    Application->Initialize();
    Application->CreateForm(Main);
    Application->CreateForm(Process);
    Application->Run();
    Application->DestroyForms();
    return 0;
}
