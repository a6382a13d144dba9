object Module1: TFuzzModule
  object Table1: TFuzzDataSet
    Active = True
    Filter = 'ID > 0'
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
      end>
    TableName = 'parts'
    object Table1ID: TIntegerField
      FieldName = 'ID'
      DisplayFormat = '#,##0'
    end
    object Table1NAME: TStringField
      DisplayLabel = 'Name'
      FieldName = 'NAME'
      Size = 30
    end
    object Table1LOOK: TStringField
      FieldKind = fkLookup
      FieldName = 'LOOK'
      LookupDataSet = Table2
      LookupKeyFields = 'ID'
      LookupResultField = 'NAME'
      KeyFields = 'ID'
    end
  end
  object Table2: TFuzzDataSet
  end
  object DataSource1: TDataSource
    AutoEdit = False
    DataSet = Table1
  end
end
