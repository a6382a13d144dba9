inherited Form2: TForm2
  Caption = 'Employees'
  Font.Charset = DEFAULT_CHARSET
  Font.Style = [fsBold, fsItalic]
  PixelsPerInch = 96
  TextHeight = 13
  inherited Panel1: TPanel
    Align = alTop
    object Button1: TButton [0]
      Caption = '&OK'
      Default = True
      ModalResult = 1
      TabOrder = 0
    end
  end
  inline Frame31: TFrame3
    Left = 8
    Top = 64
    inherited Label1: TLabel [1]
      Width = 32
    end
  end
  object TMenuItem
    Caption = '-'
  end
  object DBGrid1: TDBGrid
    Columns = <
      item
        Expanded = False
        FieldName = 'emp_id'
        Title.Alignment = taCenter
        Visible = True
      end
      item
        Expanded = False
        FieldName = 'emp_lname'
        Width = 120
        Visible = True
      end>
  end
  object Image1: TImage
    Picture.Data = {
      07544269746D617036000000424D360000000000000036000000280000000100
      0000010000000100180000000000000000000000000000000000000000000000
      0000FFFFFF00}
  end
end
