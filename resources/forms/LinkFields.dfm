object LinkFields: TLinkFields
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Field Link Designer'
  ClientHeight = 265
  ClientWidth = 352
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object Label30: TLabel
    Left = 8
    Top = 8
    Width = 61
    Height = 13
    Caption = 'D&etail Fields'
    FocusControl = DetailList
  end
  object Label31: TLabel
    Left = 216
    Top = 8
    Width = 66
    Height = 13
    Caption = '&Master Fields'
    FocusControl = MasterList
  end
  object Label2: TLabel
    Left = 8
    Top = 120
    Width = 67
    Height = 13
    Caption = '&Joined Fields'
    FocusControl = BindList
  end
  object DetailList: TListBox
    Left = 8
    Top = 24
    Width = 128
    Height = 89
    TabOrder = 0
    OnClick = BindingListClick
  end
  object AddButton: TButton
    Left = 140
    Top = 52
    Width = 72
    Height = 25
    Caption = '&Add'
    Enabled = False
    TabOrder = 1
    OnClick = AddButtonClick
  end
  object MasterList: TListBox
    Left = 216
    Top = 24
    Width = 128
    Height = 89
    TabOrder = 2
    OnClick = BindingListClick
  end
  object BindList: TListBox
    Left = 8
    Top = 136
    Width = 257
    Height = 89
    MultiSelect = True
    TabOrder = 3
    OnClick = BindListClick
  end
  object DeleteButton: TButton
    Left = 272
    Top = 136
    Width = 72
    Height = 25
    Caption = '&Delete'
    Enabled = False
    TabOrder = 4
    OnClick = DeleteButtonClick
  end
  object ClearButton: TButton
    Left = 272
    Top = 168
    Width = 72
    Height = 25
    Caption = '&Clear'
    Enabled = False
    TabOrder = 5
    OnClick = ClearButtonClick
  end
  object Button1: TButton
    Left = 112
    Top = 234
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 6
    OnClick = BitBtn1Click
  end
  object Button2: TButton
    Left = 192
    Top = 234
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
    TabOrder = 7
  end
  object Help: TButton
    Left = 272
    Top = 234
    Width = 75
    Height = 25
    Caption = '&Help'
    TabOrder = 8
    OnClick = HelpClick
  end
end
