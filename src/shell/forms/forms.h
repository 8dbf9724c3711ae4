// The program's four windows, created at start-up in this order and alive until the end.
// Each window reaches the others through this record.
#pragma once

namespace sonbrook {

class TForm1;
class TForm2;
class TForm3;
class TForm4;

struct Forms {
    TForm1* Form1 = nullptr; // main window
    TForm2* Form2 = nullptr; // options dialog
    TForm3* Form3 = nullptr; // about box
    TForm4* Form4 = nullptr; // output-folder window
};

} // namespace sonbrook
