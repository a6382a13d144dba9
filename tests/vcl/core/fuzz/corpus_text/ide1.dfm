object DataModule1: TDataModule1
  OldCreateOrder = False
  Left = 192
  Top = 114
  Height = 480
  Width = 696
  object ASADatabase1: TASADatabase
    DatabaseName = 'demo'
    Params.Strings = (
      'USER NAME=dba'
      'ENG=demo')
    LoginPrompt = False
    Left = 40
    Top = 16
  end
  object ASAQuery1: TASAQuery
    DatabaseName = 'demo'
    SQL.Strings = (
      
        'select e.emp_id, e.emp_fname, e.emp_lname, d.dept_name from empl' +
        'oyee e join department d on d.dept_id = e.dept_id'
      'where e.salary > :salary')
    Left = 40
    Top = 72
    ParamData = <
      item
        DataType = ftFloat
        Name = 'salary'
        ParamType = ptUnknown
        Value = 40000.000000000000000000
      end>
    object ASAQuery1emp_id: TIntegerField
      FieldName = 'emp_id'
      Required = True
    end
    object ASAQuery1salary: TCurrencyField
      DisplayLabel = 'Salary ('#8364')'
      FieldName = 'salary'
      currency = True
      MaxValue = 1000000c
    end
  end
end
